// Tb_ExtL10nInfo, Tb_ExtFileInfo and Tb_CustomTokenInfo: the texts, file entries and tokens of a package.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"

namespace CORVANE_KELTO {
namespace {

std::string joinProducts(const std::set<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += list.empty() ? name : ',' + name;
    return list;
}

} // namespace

int CKeltoDBWrapper::saveExtL10nInfo(int extId, const L10nInfos& infos)
{
    std::vector<Values> rows;
    for (const auto& [key, info] : infos) {
        rows.push_back({extId, info.Locale, info.NameResStr, info.AuthorResStr, info.DescResStr, info.DescHrefResStr,
                        info.DescSourceResStr, info.EULAResStr, info.UIAccessResStr});
    }
    return write("saveExtL10nInfo failed", [&](CConnection& db) {
        db.execute("DELETE FROM Tb_ExtL10nInfo WHERE ExtID=?", {extId});
        db.executeForEach("INSERT INTO Tb_ExtL10nInfo VALUES(?,?,?,?,?,?,?,?,?)", rows);
    });
}

int CKeltoDBWrapper::saveExtFileInfo(int extId, const std::vector<SExtFileGroup>& groups)
{
    std::vector<Values> rows;
    for (const SExtFileGroup& group : groups) {
        for (const SExtFileInfo& file : group.Files) {
            rows.push_back({extId, file.FileSrc, file.FileDest, file.Platform, file.Shared, file.SysFile, file.WinExt,
                            file.IsResFile, file.FileType, file.MinVersion, file.MaxVersion, file.Locale,
                            file.AddToTrustFile, joinProducts(file.Products)});
        }
    }
    return write("saveExtFileInfo failed", [&](CConnection& db) {
        db.execute("DELETE FROM Tb_ExtFileInfo WHERE ExtID=?", {extId});
        db.executeForEach("INSERT INTO Tb_ExtFileInfo(ExtID,FileSrc,FileDest,Platform,Shared,SysFile,WinExt,IsResFile,"
                          "FileType,MinVersion,MaxVersion,Locale,AddToTrustFile,Products) "
                          "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                          rows);
    });
}

int CKeltoDBWrapper::saveCustomTokenInfo(int extId, const std::vector<SCustomTokenInfo>& tokens)
{
    std::vector<Values> rows;
    for (const SCustomTokenInfo& token : tokens)
        rows.push_back({extId, token.TokenName, token.TokenValue});
    return write("saveCustomTokenInfo failed", [&](CConnection& db) {
        db.execute("DELETE FROM Tb_CustomTokenInfo WHERE ExtID=?", {extId});
        db.executeForEach("INSERT INTO Tb_CustomTokenInfo VALUES(?,?,?)", rows);
    });
}

int CKeltoDBWrapper::getDisplayNameOfExtension(int extId, const std::string& locale, std::string& displayName)
{
    return find("getDisplayNameOfExtension failed", [&](CConnection& db) {
        return db.selectCounted("SELECT COUNT(*),NameResStr FROM Tb_ExtL10nInfo WHERE ExtID=? AND Locale=?",
                                {extId, locale}, {displayName});
    });
}

int CKeltoDBWrapper::getExtL10nInfoByLocale(int extId, const std::string& locale, SExtL10nInfo& info)
{
    return find("getExtL10nInfoBylocale failed", [&](CConnection& db) {
        return db.selectCounted("SELECT COUNT(*),NameResStr,AuthorResStr,DescResStr,DescHrefResStr,DescSourceResStr,"
                                "EULAResStr,UIAccessResStr FROM Tb_ExtL10nInfo WHERE ExtID=? and Locale=?",
                                {extId, locale},
                                {info.NameResStr, info.AuthorResStr, info.DescResStr, info.DescHrefResStr,
                                 info.DescSourceResStr, info.EULAResStr, info.UIAccessResStr});
    });
}

} // namespace CORVANE_KELTO
