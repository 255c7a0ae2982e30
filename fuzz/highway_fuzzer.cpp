// Arbitrary bytes as a Highway file (HW01.INI / HW02.INI) read by the import
// dialog, then turned into units for both buses as an import does: the staging
// table and the unit table stay in their bounds and every unit made is sound.
#include "fuzz_support.h"
#include "highway_import/frm_import.h"
#include "platform/files.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the process ends with libFuzzer's exit(), and a GUI torn down
    // by static destructors there is no part of what is tested.
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The reader takes a file; one dialog and one folder serve the whole run.
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("HW01.INI"));
    static Model model;
    static QuietMessages messages;
    static FrmImport &dialog = *new FrmImport(model, messages); // see LLVMFuzzerInitialize

    {
        QFile file(path);
        FUZZ_EXPECT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_EXPECT(file.write(fuzzBytes(data, size)) == qint64(size));
    }
    messages.count = 0;
    const bool read = dialog.ReadHWI(path);
    FUZZ_EXPECT(read || messages.count == 1);
    FUZZ_EXPECT(messages.count <= 1);
    if (!read)
        return 0;

    ResetUnits(model);
    dialog.SetUnits(1);
    dialog.SetUnits(2);
    // UnitCount is the next free row here.
    FUZZ_EXPECT(model.UnitCount >= 1 && model.UnitCount <= kUnitRows);
    for (int r = 1; r < model.UnitCount; ++r) {
        const UnitRecord &unit = model.Units[std::size_t(r)];
        FUZZ_EXPECT(unit.ID == r);
        FUZZ_EXPECT(unit.Highway == 1 || unit.Highway == 2);
        FUZZ_EXPECT(unit.Address >= 1 && unit.Address <= 64);
        FUZZ_EXPECT((unit.ChannelA == 1 && unit.ChannelB == 2)
            || (unit.ChannelA == 3 && unit.ChannelB == 4));
    }
    return 0;
}
