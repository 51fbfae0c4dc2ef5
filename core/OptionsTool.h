// A batch tool whose options are one struct described by its options table: the table's
// section is the tool's id, and the table loads and saves the options.
#pragma once

#include "core/Batch.h"
#include "core/OptionTable.h"

namespace qv {

template <class Options>
class OptionsTool : public BatchTool {
  public:
    const char* Id() const override { return Options::Table().section; }
    void LoadOptions(const IniFile& settings) override { Options::Table().Load(settings, options); }
    void SaveOptions(IniFile& settings) const override { Options::Table().Save(settings, options); }

    Options options;
};

}  // namespace qv
