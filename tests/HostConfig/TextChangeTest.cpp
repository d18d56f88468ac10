#include "HostConfig/ChangeTest.h"

using namespace kelto_test;

struct TextChange : ChangeTest {
    struct Case {
        std::string host, attributes, applied, reverted;
    };

    /// Applies each case twice, then reverts it twice.
    void check(const std::string& file, const std::string& open, const std::string& close,
               const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            give(file, c.host);
            for (const bool isApplied : {true, true, false, false}) {
                const std::string change = open + c.attributes + close;
                EXPECT_EQ(isApplied ? apply(change) : revert(change), kOk) << c.attributes;
                EXPECT_EQ(readFile(userFile(file)), isApplied ? c.applied : c.reverted) << c.attributes;
            }
        }
    }
};

TEST_F(TextChange, AnExtensionJoinsTheLinesWithItsDescriptionOrGetsItsOwn)
{
    check("Extensions.txt", "<extensions-changes><extension-insert ", "/></extensions-changes>",
          {
              {"HTM,HTML:Web\nX:Other\rXML:Web", "extension='X' description='Web'",
               "HTM,HTML,X:Web\r\nX:Other\r\nXML,X:Web\r\n", "HTM,HTML:Web\r\nX:Other\r\nXML:Web\r\n"},
              {"HTM:Web\r\n", "extension='htm' description='Web'", "HTM,htm:Web\r\n", "HTM:Web\r\n"},
              {"HTM:Web\r\n", "extension='A-1,B' description=\"R&D: all\"", "HTM:Web\r\nA-1,B:R&D: all\r\n",
               "HTM:Web\r\n"},
              {"", "extension='X' description='Mine'", "X:Mine\r\n", ""},
              {"no entry\n\n#A, B:one:two\nC,,D:three\nE,:F:four\nG:\n", "extension='X' description='three'",
               "A, B:one:two\r\nD,X:three\r\nF:four\r\n", "A, B:one:two\r\nD:three\r\nF:four\r\n"},
          });
}

TEST_F(TextChange, AMappingTakesItsSortedPlaceAndReplacesTheOldOne)
{
    check("FTPExtensionMap.txt", "<ftp-extension-map-changes><ftp-extension-insert ", "/></ftp-extension-map-changes>",
          {
              {"HTM  A\nPHP\tA\n", "extension='JS' type='B' mac-creator='x y' mac-file-type='TEXT'",
               "HTM\tA\r\nJS\tB\r\nPHP\tA\r\n", "HTM\tA\r\nPHP\tA\r\n"},
              {"HTM A\nPHP A\nHTM C", "extension='HTM' type='B'", "HTM\tB\r\nPHP\tA\r\n", "PHP\tA\r\n"},
              {"; A-1\r\n?!\nlone;B^C\nodd", "extension='a' type='B'", "A-1\t?!\r\nB\tC\r\na\tB\r\n",
               "A-1\t?!\r\nB\tC\r\n"},
          });
}
