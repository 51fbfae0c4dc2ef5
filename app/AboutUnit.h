// The About box: banner, program name and version, the web site and a mail link.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace qv {

class TAbout : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 264;
    static constexpr int kClientHeight = 281;
    static const char* const kWebAddress;
    static const char* const kMailAddress;

    explicit TAbout(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label12 = nullptr;
    QPushButton* Button1 = nullptr;
};

}  // namespace qv
