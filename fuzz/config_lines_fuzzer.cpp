// Arbitrary bytes as the text of a configuration file: the 8-bit line split and
// the shared line rules must hold for every input.
#include "config_store/config_lines.h"
#include "fuzz_support.h"
#include "platform/files.h"

// Checks each line's kind against the raw text it came from, so a line sorted into the wrong kind
// fails even when its key and value look sound.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList lines = files::splitLines(fuzzBytes(data, size));

    // A file read and written again reads the same.
    FUZZ_EXPECT(files::splitLines(files::joinLines(lines)) == lines);

    ConfigLineReader reader(lines);
    ConfigLine line;
    int expectedNumber = 0;
    while (reader.next(line)) {
        ++expectedNumber;
        FUZZ_EXPECT(line.number == expectedNumber);
        // The first line is the header whatever it contains, even a bracket or an equals sign, and
        // no later line is.
        FUZZ_EXPECT((line.kind == ConfigLine::Kind::Header) == (expectedNumber == 1));
        // One bracket of either sort, anywhere in the line, is enough to rule out the key,
        // malformed and ignored kinds.
        const bool bracket = line.raw.contains(u'[') || line.raw.contains(u']');
        switch (line.kind) {
        case ConfigLine::Kind::Header:
            break;
        case ConfigLine::Kind::Section:
            FUZZ_EXPECT(bracket);
            break;
        case ConfigLine::Kind::KeyValue:
            FUZZ_EXPECT(!bracket);
            FUZZ_EXPECT(line.raw.contains(u'='));
            FUZZ_EXPECT(!line.key.contains(u'\t') && !line.value.contains(u'\t'));
            FUZZ_EXPECT(!line.key.contains(u'=') && !line.value.contains(u'{'));
            FUZZ_EXPECT(line.key == trimSpaces(line.key) && line.value == trimSpaces(line.value));
            // Keys come out in upper case, so a line "name=x" must give the key "NAME".
            FUZZ_EXPECT(line.key == line.key.toUpper());
            break;
        case ConfigLine::Kind::Malformed:
            FUZZ_EXPECT(!bracket && line.raw.contains(u'{') && line.raw.contains(u'='));
            break;
        case ConfigLine::Kind::Ignored:
            FUZZ_EXPECT(!bracket);
            break;
        }
    }
    // The reader must hand out every line, ignored and malformed ones included, or the numbers
    // would drift from the file's.
    FUZZ_EXPECT(expectedNumber == lines.size());
    return 0;
}
