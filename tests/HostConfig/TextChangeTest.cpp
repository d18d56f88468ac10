#include "HostConfig/ChangeTest.h"

using namespace kelto_test;

struct TextChange : ChangeTest {
    struct Case {
        std::string host, attributes, applied, reverted;
    };

    /// Applies each case twice, then reverts it twice: once with nothing kept, once keeping what the change found.
    void check(const std::string& file, const std::string& open, const std::string& close,
               const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            for (const bool isKeeping : {false, true}) {
                scope.kept = isKeeping ? &memory : nullptr;
                const std::string reverted = isKeeping ? c.host : c.reverted;
                give(file, c.host);
                for (const bool isApplied : {true, true, false, false}) {
                    const std::string change = open + c.attributes + close;
                    EXPECT_EQ(isApplied ? apply(change) : revert(change), kOk) << c.attributes;
                    EXPECT_EQ(readFile(userFile(file)), isApplied ? c.applied : reverted)
                        << c.attributes << (isKeeping ? " keeping" : "");
                }
                EXPECT_THAT(memory.entries, testing::IsEmpty());
            }
        }
    }
};

TEST_F(TextChange, AnExtensionJoinsTheLinesWithItsDescriptionOrGetsItsOwn)
{
    check("Extensions.txt", "<extensions-changes><extension-insert ", "/></extensions-changes>",
          {
              // A line that takes the extension keeps its end.
              {"HTM,HTML:Web\nX:Other\rXML:Web", "extension='X' description='Web'",
               "HTM,HTML,X:Web\nX:Other\rXML,X:Web", "HTM,HTML:Web\nX:Other\rXML:Web"},
              {"HTM:Web\r\n", "extension='htm' description='Web'", "HTM,htm:Web\r\n", "HTM:Web\r\n"},
              {"HTM:Web\r\n", "extension='A-1,B' description=\"R&D: all\"", "HTM:Web\r\nA-1,B:R&D: all\r\n",
               "HTM:Web\r\n"},
              {"", "extension='X' description='Mine'", "X:Mine\r\n", ""},
              {"HTM:Web", "extension='X' description='Mine'", "HTM:Web\r\nX:Mine\r\n", "HTM:Web\r\n"},
              // Text before an entry stays on its line, and lines without one stay as they are.
              {"no entry\n\n#A, B:one:two\nC,,D:three\nE,:F:four\nG:\n", "extension='X' description='three'",
               "no entry\n\n#A, B:one:two\nC,,D,X:three\nE,:F:four\nG:\n",
               "no entry\n\n#A, B:one:two\nC,,D:three\nE,:F:four\nG:\n"},
              // The host lists the extension already: kept, its lines stay as they were.
              {"# host comment\nHTM,X:Web\nX:Web\n", "extension='X' description='Web'",
               "# host comment\nHTM,X:Web\nX:Web\n", "# host comment\nHTM:Web\n"},
          });
}

TEST_F(TextChange, AMappingTakesItsSortedPlaceAndReplacesTheOldOne)
{
    check("FTPExtensionMap.txt", "<ftp-extension-map-changes><ftp-extension-insert ", "/></ftp-extension-map-changes>",
          {
              {"HTM  A\nPHP\tA\n", "extension='JS' type='B' mac-creator='x y' mac-file-type='TEXT'",
               "HTM  A\nJS\tB\r\nPHP\tA\n", "HTM  A\nPHP\tA\n"},
              // A word alone on its line pairs with nothing.
              {"ASP ASCII\nODD\nHTM ASCII\nPHP BINARY\n", "extension='JS' type='ASCII'",
               "ASP ASCII\nODD\nHTM ASCII\nJS\tASCII\r\nPHP BINARY\n", "ASP ASCII\nODD\nHTM ASCII\nPHP BINARY\n"},
              // Kept, the host's entries of the extension come back where they stood.
              {"HTM A\nPHP A\nHTM C", "extension='HTM' type='B'", "HTM\tB\r\nPHP A\n", "PHP A\n"},
              {"ASP\tASCII\r\n# web\r\nHTM\tASCII\r\nPHP\tBINARY\r\n", "extension='HTM' type='BINARY'",
               "ASP\tASCII\r\n# web\r\nHTM\tBINARY\r\nPHP\tBINARY\r\n", "ASP\tASCII\r\n# web\r\nPHP\tBINARY\r\n"},
              {"; A-1\r\n?!\nlone;B^C\nodd", "extension='a' type='B'", "; A-1\r\n?!\nlone;B^C\nodd\r\na\tB\r\n",
               "; A-1\r\n?!\nlone;B^C\nodd\r\n"},
          });
}

TEST_F(TextChange, KeptMappingsComeBackBesideTheirNeighboursAndLeaveWhatOthersAdded)
{
    scope.kept = &memory;
    const std::string change = "<ftp-extension-map-changes><ftp-extension-insert extension='HTM' type='B'/>"
                               "</ftp-extension-map-changes>";
    give("FTPExtensionMap.txt", "ASP\tA\nHTM\tA\nPHP\tA\n");
    EXPECT_EQ(apply(change), kOk);
    writeFile(userFile("FTPExtensionMap.txt"), "CSS\tA\nASP\tA\nHTM\tB\r\nHTM\tD\nPHP\tA\n");
    EXPECT_EQ(revert(change), kOk);
    EXPECT_EQ(readFile(userFile("FTPExtensionMap.txt")), "CSS\tA\nASP\tA\nHTM\tA\nHTM\tD\nPHP\tA\n");

    // Without its neighbour, the host's entry takes the place of the change's.
    give("FTPExtensionMap.txt", "ASP\tA\nHTM\tA\nPHP\tA\n");
    EXPECT_EQ(apply(change), kOk);
    writeFile(userFile("FTPExtensionMap.txt"), "HTM\tB\r\nPHP\tA\n");
    EXPECT_EQ(revert(change), kOk);
    EXPECT_EQ(readFile(userFile("FTPExtensionMap.txt")), "HTM\tA\nPHP\tA\n");

    // Two changes of one extension, taken out in the order in which they were made: the host's entry is back.
    KeptInMemory second;
    give("FTPExtensionMap.txt", "HTM\tA\n");
    for (KeptInMemory* keeping : {&memory, &second}) {
        scope.kept = keeping;
        EXPECT_EQ(apply(change), kOk);
    }
    for (KeptInMemory* keeping : {&memory, &second}) {
        scope.kept = keeping;
        EXPECT_EQ(revert(change), kOk);
    }
    EXPECT_EQ(readFile(userFile("FTPExtensionMap.txt")), "HTM\tA\n");
}
