// Version texts of the engine and of modules without a version block.
#include <gtest/gtest.h>

#include "engine/common/ui/dialog_base.h"
#include "engine/common/env/version_texts.h"
#include "platform/ui/version_info.h"

namespace {

TEST(VersionTextsTest, EngineBlockAnswersEveryNamedText) {
    ProjectRCVersion v(kEngineResModule);
    ASSERT_TRUE(v.HasBlock());
    // The high word is the language, 0x0411, and the low word the code page, 932 = 0x03A4.
    EXPECT_EQ(v.Translation(), 0x041103A4u);  // Japanese, code page 932
    std::string s;
    const struct {
        const char* name;
        bool (ProjectRCVersion::*get)(std::string&) const;
    } readers[] = {
        {"ProductName", &ProjectRCVersion::GetProductName},
        {"ProductVersion", &ProjectRCVersion::GetProductVersion},
        {"LegalCopyright", &ProjectRCVersion::GetCopyright},
        {"CompanyName", &ProjectRCVersion::GetCompanyName},
        {"FileDescription", &ProjectRCVersion::GetFileDescription},
        {"FileVersion", &ProjectRCVersion::GetFileVersion},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        std::string text;
        ASSERT_TRUE((v.*r.get)(text));
        std::string direct;
        // The query path spells the translation as eight lower-case hex digits, so each getter
        // must return exactly what a direct lookup under that key finds. The member pointers in
        // the table let one loop cover all six.
        ASSERT_TRUE(
            qrx::QueryVersionString("QRXWIN.DLL", std::string("\\StringFileInfo\\041103a4\\") + r.name, direct));
        EXPECT_EQ(text, direct);
        EXPECT_FALSE(text.empty());
    }
    EXPECT_TRUE(v.GetProductName(s));
    EXPECT_EQ(s, "QrxView");
    // The engine has no special build text: false, and the text stays.
    s = "kept";
    EXPECT_FALSE(v.GetSpecialBuild(s));
    EXPECT_EQ(s, "kept");
}

TEST(VersionTextsTest, ModuleWithoutABlockAnswersFalse) {
    ProjectRCVersion v("nosuchmodule");
    EXPECT_FALSE(v.HasBlock());
    std::string s = "kept";
    EXPECT_FALSE(v.GetProductName(s));
    EXPECT_FALSE(v.GetFileVersion(s));
    // Both failed reads were given the same string, so a getter that cleared or overwrote its
    // argument on failure would show here.
    EXPECT_EQ(s, "kept");
}

TEST(VersionTextsTest, TextsOfAnotherTranslationAreFoundUnderItsKey) {
    qrx::VersionBlock b;
    b.language = 0x0409;
    b.codePage = 1252;
    b.strings["ProductName"] = "Other";
    b.strings["SpecialBuild"] = "private";
    // The getters have to build their key from this block's own translation: 0x0409 with 1252 =
    // 0x04E4 gives 0x040904E4. A key fixed to the engine's 0x041103A4 would miss both strings.
    qrx::RegisterVersionBlock("otherlib", b);
    ProjectRCVersion v("otherlib");
    ASSERT_TRUE(v.HasBlock());
    EXPECT_EQ(v.Translation(), 0x040904E4u);
    std::string s;
    EXPECT_TRUE(v.GetProductName(s));
    EXPECT_EQ(s, "Other");
    EXPECT_TRUE(v.GetSpecialBuild(s));
    EXPECT_EQ(s, "private");
    // A block that exists but lacks the asked-for string answers false, just as a missing block
    // does.
    EXPECT_FALSE(v.GetCompanyName(s));
}

}  // namespace
