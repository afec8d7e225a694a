#include <gtest/gtest.h>

#include <sstream>

#include "vl-app/src/notes_tool.h"
#include "vl-app/tests/notes_fixture.h"

namespace vl {
namespace {

struct ToolRun {
    int code;
    std::string out, err;
};

ToolRun run(const std::vector<std::string>& args, test::PageRecorder& rec, const std::filesystem::path& dir) {
    std::ostringstream out, err;
    const int code = run_notes_tool(args, out, err, rec.page(dir));
    return {code, out.str(), err.str()};
}

TEST(NotesTool, AddDoListExport) {
    test::TempDir dir;
    test::PageRecorder rec;
    std::filesystem::create_directory(dir / "Docs");
    rec.documents = dir / "Docs";
    const std::string home = dir.path().string();

    const ToolRun added = run({"--home", home, "add", "позвонить маме"}, rec, dir.path());
    ASSERT_EQ(added.code, 0) << added.err;
    const std::string id = added.out.substr(0, added.out.size() - 1);
    EXPECT_EQ(added.out, id + "\n");
    EXPECT_EQ(id.substr(0, 15), "n20261215083000");

    EXPECT_EQ(run({"--home", home, "do", "label", id, "Семья"}, rec, dir.path()).out, "ok\n");
    const ToolRun bad = run({"--home=" + home, "do", "pin", "nope"}, rec, dir.path());
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "error: note_missing\n");

    const ToolRun listed = run({"--home", home, "list"}, rec, dir.path());
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(Json::parse(listed.out)["notes"][0]["label"], "Семья");

    const ToolRun exported = run({"--home", home, "export"}, rec, dir.path());
    EXPECT_EQ(exported.code, 0);
    EXPECT_EQ(exported.out, (dir / "Docs" / "Velmora notes 2026-12-15.txt").string() + "\n");
    EXPECT_EQ(test::read_bytes(dir / "Docs" / "Velmora notes 2026-12-15.txt"),
              "\xEF\xBB\xBF" "2026-12-15 08:30:00 \u00B7 Семья\r\nпозвонить маме\r\n\r\n");
}

TEST(NotesTool, AFolderThatDoesNotExistYetIsCreated) {
    test::TempDir dir;
    test::PageRecorder rec;
    const std::filesystem::path home = dir / "new" / "home";
    const ToolRun added = run({"--home", home.string(), "add", "first"}, rec, home);
    ASSERT_EQ(added.code, 0) << added.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(home / "notes.json"));
    // A file where the folder should be cannot become one: a clear error.
    test::write_bytes(dir / "plain", "x");
    const ToolRun refused = run({"--home", (dir / "plain" / "home").string(), "list"}, rec, dir / "plain" / "home");
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err.rfind("error: cannot create the folder ", 0), 0u) << refused.err;
}

TEST(NotesTool, UsageErrors) {
    test::TempDir dir;
    test::PageRecorder rec;
    const std::string home = dir.path().string();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--home", home},
                                               {"--home", home, "add"},
                                               {"--home", home, "do", "pin"},
                                               {"--home", home, "remove", "x"},
                                               {"--home", home, "list", "extra"}}) {
        const ToolRun r = run(args, rec, dir.path());
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage: velmora-cli notes"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.json"));
}

}  // namespace
}  // namespace vl
