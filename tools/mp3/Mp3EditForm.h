// The window "mp3 tag editor": the tag fields, the genre box, the choice of tags and their
// conditions, the templates and the advanced operations, kept current in the editor's
// options so a run reads the latest at each file.
#pragma once

#include "gui/ToolWindow.h"
#include "tools/mp3/Mp3Edit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace qv {

class TMP3Edit1 : public ToolWindow {
    Q_OBJECT
  public:
    explicit TMP3Edit1(QWidget* parent = nullptr);

    Mp3EditOptions& options() { return static_cast<Mp3Edit&>(tool()).options; }

  public slots:
    // The fields' enabled state, colour and length limit from the tags in use, then
    // setedit2.
    void setedit();
    // Fields that an active template fills are switched off.
    void setedit2();
    // Under the fields, the values a run with the options as they are writes into the file
    // a preview shows, for the fields of the tags in use.
    void showValues();

    // The captions, and the genre box's first two entries, in the language in use.
    void applyLanguage() override;

  protected:
    void runEnded(const BatchResult& result) override;
    void showEvent(QShowEvent* event) override;

  private:
    // The control of a field.
    QWidget* field(FieldId id) const;
    void BindGenre();
    void LimitMemo();

    QGroupBox* GroupBox1;  // "Tag Editor"
    QLabel *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10,
        *Label11, *Label12;
    QLineEdit* Edit1;           // Title
    QLineEdit* Edit2;           // Artist
    QLineEdit* Edit3;           // Album
    QLineEdit* Edit4;           // Year
    QComboBox* Edit5;           // Genre
    QLineEdit* Edit8;           // Track
    QPlainTextEdit* Memo1;      // Comment
    QLineEdit* Edit9;           // Composer
    QLineEdit* Edit11;          // Copyright
    QLineEdit* Edit12;          // URL
    QLineEdit* Edit13;          // Encoded by
    QCheckBox* CheckBox10;      // "Uppercase first characters"
    QCheckBox* CheckBox13;      // "Auto-detect encoder"
    QCheckBox* CheckBox1;       // "Use ID3v1"
    QCheckBox* CheckBox11;      // "Only if exists" (ID3v1)
    QCheckBox* CheckBox2;       // "Use ID3v2"
    QCheckBox* CheckBox12;      // "Only if exists" (ID3v2)
    QCheckBox* CheckBox14;      // "Only if need"
    QLabel* Label19;            // the file the values are shown for
    QTableWidget* StringGrid1;  // the values written: a field's caption and its value

    QGroupBox* GroupBox2;  // "Templates"
    QCheckBox* CheckBox3;  // "Use file name:"
    QLineEdit* Edit6;
    QCheckBox* CheckBox4;  // "Use directory name:"
    QLineEdit* Edit7;
    QLabel *Label13, *Label14, *Label15, *Label16, *Label17, *Label18;

    QGroupBox* GroupBox3;   // "Advanced"
    QCheckBox* CheckBox5;   // "Copy ID3v1 to ID3v2"
    QCheckBox* CheckBox6;   // "Copy ID3v2 to ID3v1"
    QCheckBox* CheckBox7;   // "Remove ID3v1"
    QCheckBox* CheckBox8;   // "Remove ID3v2"
    QCheckBox* CheckBox15;  // "Write tags in place when they fit"

    QPushButton* Button1;
    QLabel* Label1;
    QProgressBar* ProgressBar1;

    int memoLimit_ = 0;  // 0: none
    std::array<QWidget*, kFieldCount> field_{};
};

}  // namespace qv
