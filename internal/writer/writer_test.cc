// The service file update on scratch projects: the files it writes, the
// failures it returns, and what it keeps of existing files.
#include "internal/writer/writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "gofront/ast/ast.h"
#include "gofront/format/format.h"
#include "gofront/parser/parser.h"
#include "testsupport/testsupport.h"

namespace quorlet::writer {
namespace {

// Runs ImplementService on scratch projects and compares the resulting service file byte for byte
// with the expected text, or checks the error returned. The fixture gives each test its own root
// with a services directory, and most inputs go through user.go for the model User. Since a
// completed file must be a fixed point, the rewrite cases run the update twice. The last test
// applies the same demands to Go's own sources, in parallel, judging each result against the
// plainly formatted original. The text here is what a missing or seed-only file must become.
const char kNewUserService[] =
    "package services\n"
    "\n"
    "import (\n"
    "\t\"app/internal/dal\"\n"
    "\t\"app/internal/models\"\n"
    "\t\"gorm.io/gen/field\"\n"
    ")\n"
    "\n"
    "type UserService struct {\n"
    "}\n";

class WriterTest : public testing::Test {
 protected:
  // An existing file and the whole file after a run; a second run must
  // leave it so.
  struct Case {
    const char* name;
    const char* src;
    const char* want;
  };
  // Overwrites user.go, so cases can share one fixture. The second run starts from the first one's
  // output and must find nothing left to add or reformat.
  void ExpectRewrite(const Case& c) {
    Write("user.go", c.src);
    EXPECT_EQ(ImplementService(root_, "User", false), "");
    EXPECT_EQ(Read("user.go"), c.want);
    EXPECT_EQ(ImplementService(root_, "User", false), "");
    EXPECT_EQ(Read("user.go"), c.want) << "second run";
  }

  void SetUp() override {
    root_ = testsupport::MakeTempDir();
    // The directory has to exist first: ImplementService does not create it, and failing to create
    // the service file ends the whole process, not just one test. ASSERT stops the test before
    // that can happen.
    ASSERT_EQ(mkdir((root_ + "/services").c_str(), 0755), 0);
  }
  void TearDown() override { testsupport::RemoveAll(root_); }
  std::string Path(const std::string& name) const { return root_ + "/services/" + name; }
  std::string Read(const std::string& name) const { return testsupport::ReadFile(Path(name)); }
  void Write(const std::string& name, std::string_view src) const { testsupport::WriteFile(Path(name), src); }

  std::string root_;
};

// The first run completes the seed in memory and writes it once. Later runs get formatted text
// equal to the source and return before the replace step. Equal content alone would not show this,
// so the inode is compared too: it would change if a fresh file were moved into place.
TEST_F(WriterTest, NewServiceFileAndLaterRunsLeaveItUnchanged) {
  ino_t first_inode = 0;
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(ImplementService(root_, "User", false), "");
    EXPECT_EQ(Read("user.go"), kNewUserService) << "run " << run;
    struct stat st;
    // ASSERT, because st holds no usable values when stat fails.
    ASSERT_EQ(stat(Path("user.go").c_str(), &st), 0);
    if (run == 0) first_inode = st.st_ino;
    EXPECT_EQ(st.st_ino, first_inode) << "a complete file is not written again";
  }
  EXPECT_EQ(ImplementService(root_, "User", true), "");
  EXPECT_EQ(Read("user.go"), kNewUserService) << "-f never declares the type twice";
}

// Lower-casing applies to the file name alone; the type keeps the model's spelling. "Ärger" needs
// Unicode case mapping, as an ASCII-only one would leave its first letter as it is.
TEST_F(WriterTest, FileNameIsTheLowerCasedModelName) {
  EXPECT_EQ(ImplementService(root_, "UserProfile", false), "");
  EXPECT_NE(Read("userprofile.go").find("type UserProfileService struct {\n}\n"), std::string::npos);
  EXPECT_EQ(ImplementService(root_, "Ärger", false), "");
  EXPECT_NE(Read("ärger.go").find("type ÄrgerService struct {\n}\n"), std::string::npos);
}

// Existing files: input → the whole file after one run.
TEST_F(WriterTest, ExistingFiles) {
  // A struct parsed from the file keeps its one-line form `struct{}`, while the inserted one,
  // whose nodes have no positions, prints its braces on two lines. A named import of a required
  // path does not satisfy importExists, so the unnamed one is added beside it. UserServices
  // differs from UserService by its last letter, and DeclaresStruct compares whole names, so the
  // struct is still inserted. With import "C" kept apart, the struct goes after the last import
  // declaration, not the first.
  const Case cases[] = {
      {"complete file is only reformatted",
       "package services\nimport (\n\"gorm.io/gen/field\"\n\"app/internal/models\"\n\"app/internal/dal\"\n)\n"
       "type UserService struct{}\n",
       "package services\n\nimport (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n\t\"gorm.io/gen/field\"\n)\n\n"
       "type UserService struct{}\n"},
      {"imports sorted within their groups, duplicates dropped",
       "package services\n\nimport (\n\t\"fmt\"\n\t\"app/internal/dal\"\n\t\"fmt\"\n\n\t\"os\"\n)\n",
       "package services\n\nimport (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n\t\"fmt\"\n\n"
       "\t\"gorm.io/gen/field\"\n\t\"os\"\n)\n\ntype UserService struct {\n}\n"},
      {"package name kept, functions and comments kept",
       "package other\n\nimport \"fmt\"\n\n// Hello greets.\nfunc Hello() { fmt.Println(\"hi\") }\n",
       "package other\n\nimport (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n\t\"fmt\"\n\t\"gorm.io/gen/field\"\n)\n\n"
       "type UserService struct {\n}\n\n// Hello greets.\nfunc Hello() { fmt.Println(\"hi\") }\n"},
      {"named imports stay beside the added unnamed ones",
       "package services\n\nimport d \"app/internal/dal\"\n",
       "package services\n\nimport (\n\t\"app/internal/dal\"\n\td \"app/internal/dal\"\n\t\"app/internal/models\"\n"
       "\t\"gorm.io/gen/field\"\n)\n\ntype UserService struct {\n}\n"},
      {"struct in a type group counts as declared",
       "package services\n\nimport (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n\t\"gorm.io/gen/field\"\n)\n\n"
       "type (\n\tX int\n\tUserService struct{ n int }\n)\n",
       "package services\n\nimport (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n\t\"gorm.io/gen/field\"\n)\n\n"
       "type (\n\tX           int\n\tUserService struct{ n int }\n)\n"},
      {"a non-struct UserService does not count",
       "package services\n\nimport (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n\t\"gorm.io/gen/field\"\n)\n\n"
       "type UserServices struct{}\n",
       "package services\n\nimport (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n\t\"gorm.io/gen/field\"\n)\n\n"
       "type UserService struct {\n}\n\ntype UserServices struct{}\n"},
      {"import C keeps its own declaration",
       "package services\n\n// #include <stdio.h>\nimport \"C\"\n",
       "package services\n\n// #include <stdio.h>\nimport \"C\"\nimport (\n\t\"app/internal/dal\"\n"
       "\t\"app/internal/models\"\n\t\"gorm.io/gen/field\"\n)\n\ntype UserService struct {\n}\n"},
      {"several import declarations are merged",
       "package services\n\nimport \"fmt\"\n\nimport \"os\"\n\nvar _ = fmt.Sprint\nvar _ = os.Args\n",
       "package services\n\nimport (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n\t\"fmt\"\n\t\"gorm.io/gen/field\"\n"
       "\t\"os\"\n)\n\ntype UserService struct {\n}\n\nvar _ = fmt.Sprint\nvar _ = os.Args\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRewrite(c);
  }
}

// Comments next to the added nodes stay with their code.
TEST_F(WriterTest, CommentsStayWithTheirCode) {
  // The struct goes between the imports and the first declaration, just where that declaration's
  // doc comment stands. The comment must end up below the new struct and directly above its own
  // function or variable, and a trailing comment such as "// printing" must follow its import into
  // the merged group.
  const Case cases[] = {
      {"doc comment of the first declaration after the imports",
       "package services\n\nimport (\n\t\"context\"\n\n\t\"app/internal/dal\"\n)\n\n// Total sums.\nfunc Total(ctx "
       "context.Context) int { return dal.N }\n",
       "package services\n\nimport (\n\t\"context\"\n\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n"
       "\t\"gorm.io/gen/field\"\n)\n\ntype UserService struct {\n}\n\n// Total sums.\nfunc Total(ctx context.Context) int "
       "{ return dal.N }\n"},
      {"comment on the package line and trailing comment of the imports",
       "package services // the services\n\nimport \"fmt\" // printing\n\n// V is a value.\nvar V = fmt.Sprint()\n",
       "package services // the services\n\nimport (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n"
       "\t\"fmt\" // printing\n\t\"gorm.io/gen/field\"\n)\n\ntype UserService struct {\n}\n\n// V is a value.\nvar V = "
       "fmt.Sprint()\n"},
      {"no imports, doc comments of the package and of the first declaration",
       "// Package services does things.\npackage services\n\n// F does.\nfunc F() {}\n",
       "// Package services does things.\npackage services\n\nimport (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n"
       "\t\"gorm.io/gen/field\"\n)\n\ntype UserService struct {\n}\n\n// F does.\nfunc F() {}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRewrite(c);
  }
}

TEST_F(WriterTest, RequiredImportInAnotherSpellingFailsAndLeavesFileAlone) {
  // Both spell the path app/internal/models in a way that differs from the plain quoted text
  // importExists looks for; in Go \x6d is the letter m. The import editor then declines to add the
  // path a second time, which MaintainImports turns into the error.
  const char* const sources[] = {
      "package services\n\nimport `app/internal/models`\n",
      "package services\n\nimport \"app/internal/\\x6dodels\"\n",
  };
  for (const char* src : sources) {
    SCOPED_TRACE(src);
    Write("user.go", src);
    EXPECT_EQ(ImplementService(root_, "User", false),
              Path("user.go") + ":1:1: Failed to add import: app/internal/models");
    // The dal import comes first in the list and was already added to the tree when models failed,
    // but ImplementService returns before formatting or writing, so the file on disk keeps its
    // bytes.
    EXPECT_EQ(Read("user.go"), src);
  }
  // The position is the package clause's, with line directives applied.
  Write("user.go", "//line other.go:7\npackage services\nimport `app/internal/dal`\n");
  EXPECT_EQ(ImplementService(root_, "User", false), root_ + "/services/other.go:7: Failed to add import: app/internal/dal");
}

// The file holds just the seed, so the run has to change it and goes through ReplaceFile, the path
// on which the mode could be lost.
TEST_F(WriterTest, PermissionBitsOfAnExistingFileAreKept) {
  Write("user.go", "package services\n");
  ASSERT_EQ(chmod(Path("user.go").c_str(), 0640), 0);
  EXPECT_EQ(ImplementService(root_, "User", false), "");
  struct stat st;
  ASSERT_EQ(stat(Path("user.go").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Read("user.go"), kNewUserService);
}

// Real Go files of every kind as existing service files: the result is
// canonical, keeps every comment in order, holds each required import once
// and one service struct, and a second run leaves it unchanged.
TEST_F(WriterTest, RealGoFilesSurvive) {
  const std::string& goroot = testsupport::GoRoot();
  if (goroot.empty()) GTEST_SKIP() << "no Go toolchain";
  std::vector<std::string> files = testsupport::GoFiles(goroot + "/src");
  std::vector<std::string> picked;
  // Takes the files at index 0, 7, 14 and so on, a spread over the whole source tree.
  for (size_t i = 0; i < files.size(); i += 7) picked.push_back(files[i]);

  struct Outcome {
    std::string problem;  // empty: fine
  };
  // One slot per file, sized before the workers start. Each worker writes its own slot only, so no
  // lock is needed, and the results are reported after all have finished.
  std::vector<Outcome> outcomes(picked.size());
  testsupport::ParallelFor(picked.size(), [&](size_t i) {
    std::string src = testsupport::ReadFile(picked[i]);
    // The reference: the same file formatted alone.
    std::string reference, errors;
    // Besides giving the reference, this filters the input: ImplementService ends the process on a
    // syntax error, so a file that does not parse must not reach it. Such a file counts as fine.
    if (!gofront::format::Source(picked[i], src, {}, &reference, &errors)) return;  // not valid Go
    // Each result is named user.go, so parallel workers need separate project directories.
    std::string dir = root_ + "/p" + std::to_string(i);
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/services").c_str(), 0755);
    std::string path = dir + "/services/user.go";
    testsupport::WriteFile(path, src);
    std::string err = ImplementService(dir, "User", false);
    if (!err.empty()) {
      // Only a required import spelled otherwise may fail.
      if (err.find("Failed to add import") == std::string::npos) outcomes[i].problem = err;
      // An import declined for its spelling leaves the problem empty, which makes this an accepted
      // outcome.
      return;
    }
    std::string once = testsupport::ReadFile(path);
    ImplementService(dir, "User", false);
    std::string twice = testsupport::ReadFile(path);
    if (once != twice) {
      outcomes[i].problem = "second run changed the file";
      return;
    }
    std::string again;
    if (!gofront::format::Source(path, once, {}, &again, &errors)) {
      outcomes[i].problem = "result does not parse: " + errors;
      return;
    }
    // Canonical means that formatting the result once more changes nothing.
    if (again != once) {
      outcomes[i].problem = "result is not canonical";
      return;
    }
    // Comments: the same texts in the same order as in the reference, and
    // doc comments on the same declarations.
    auto parse = [](const std::string& name, const std::string& text, gofront::token::FileSet& fset,
                    gofront::ast::Arena& arena) {
      gofront::scanner::ErrorList errs;
      return gofront::parser::ParseFile(fset, name, text, arena, gofront::parser::kParseComments, &errs);
    };
    gofront::token::FileSet fa, fb;
    // The tree nodes are allocated in these arenas, so the arenas must live as long as ref and got
    // are used.
    gofront::ast::Arena aa, ab;
    const gofront::ast::File* ref = parse("ref.go", reference, fa, aa);
    const gofront::ast::File* got = parse("got.go", once, fb, ab);
    std::vector<std::string_view> ref_comments, got_comments;
    for (const auto* g : ref->comments)
      for (const auto* c : g->list) ref_comments.push_back(c->text);
    for (const auto* g : got->comments)
      for (const auto* c : g->list) got_comments.push_back(c->text);
    // The comparison is with the formatted reference rather than src, so changes the formatter
    // itself makes to comments do not count as differences.
    if (ref_comments != got_comments) {
      outcomes[i].problem = "comments differ";
      return;
    }
    // Gives one entry per declaration other than imports: the first comment of its doc group, or
    // an empty string when it has none. Imports are left out because the update may merge or add
    // such declarations, which would shift the entries.
    auto docs = [](const gofront::ast::File* f) {
      std::vector<std::string> out;
      for (const auto* d : f->decls) {
        const gofront::ast::CommentGroup* doc = nullptr;
        if (const auto* gen = gofront::ast::As<gofront::ast::GenDecl>(d)) {
          if (gen->tok == gofront::token::Tok::IMPORT) continue;
          doc = gen->doc;
        } else if (const auto* fn = gofront::ast::As<gofront::ast::FuncDecl>(d)) {
          doc = fn->doc;
        }
        out.push_back(doc ? std::string(doc->list.front()->text) : "");
      }
      return out;
    };
    std::vector<std::string> want_docs = docs(ref), got_docs = docs(got);
    // The service struct is the one declaration the reference lacks.
    int structs = 0;
    for (size_t d = 0; d < got->decls.size(); ++d) {
      const auto* gen = gofront::ast::As<gofront::ast::GenDecl>(got->decls[d]);
      if (!gen || gen->tok != gofront::token::Tok::TYPE) continue;
      for (const auto* s : gen->specs) {
        const auto* ts = gofront::ast::As<gofront::ast::TypeSpec>(s);
        // The same test as DeclaresStruct: exact name and directly a struct type, also inside a
        // type group.
        if (ts && ts->name->name == "UserService" && gofront::ast::As<gofront::ast::StructType>(ts->type)) ++structs;
      }
    }
    if (structs != 1) {
      outcomes[i].problem = "service structs: " + std::to_string(structs);
      return;
    }
    // Looks for one entry whose removal turns got_docs into want_docs. With want {"// A", ""} and
    // got {"", "// A", ""}, dropping index 0 gives a match; a doc comment that moved to another
    // declaration leaves no such index.
    bool found_struct_doc = false;
    for (size_t k = 0; k < got_docs.size() && !found_struct_doc; ++k) {
      std::vector<std::string> without = got_docs;
      without.erase(without.begin() + static_cast<long>(k));
      if (without == want_docs) found_struct_doc = true;
    }
    // Equal lists are right too: a file that already declared the struct gains no declaration.
    if (!found_struct_doc && got_docs != want_docs) {
      outcomes[i].problem = "doc comments moved";
      return;
    }
    for (const char* path_lit : {"\"app/internal/dal\"", "\"app/internal/models\"", "\"gorm.io/gen/field\""}) {
      int n = 0;
      // Adds 1 for each unnamed import with exactly this literal. A named import of the same path
      // is not counted, as it may stay beside the added one.
      for (const auto* is : got->imports) n += !is->name && is->path->value == path_lit;
      if (n != 1) {
        outcomes[i].problem = std::string("import ") + path_lit + " " + std::to_string(n) + " times";
        return;
      }
    }
  });
  std::string report;
  size_t bad = 0;
  for (size_t i = 0; i < picked.size(); ++i) {
    if (outcomes[i].problem.empty()) continue;
    // Counts each failing file but lists the first 20 only, which keeps the message readable when
    // many fail alike.
    if (++bad <= 20) report += picked[i] + ": " + outcomes[i].problem + "\n";
  }
  EXPECT_EQ(bad, 0u) << bad << " of " << picked.size() << " files:\n" << report;
}

}  // namespace
}  // namespace quorlet::writer
