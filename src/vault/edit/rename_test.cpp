/*
 * Runs note renames, folder moves and title syncing on real files in temporary vaults, then
 * compares the files' text, links and modes. A typical test writes the notes and a ref.md that
 * links to them, does one rename and reads ref.md back to see which links changed. Tests of
 * crashes and concurrent saves go through the step hook, which the rename code calls by name at
 * fixed points. That hook is one process-wide function, so a test that sets it in its own process
 * clears it before its locals go away.
 */
#include "vault/edit/rename.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/fs.h"
#include "testing/temp_home.h"
#include "testing/errors.h"
#include "vault/edit/rename_transaction.h"
#include "vault/edit/title_sync.h"

namespace velto::vault {
namespace {
using testing::error_of;
using testing::TempDir;

TEST(Rename, SlugsStemsAndTargets) {
  EXPECT_EQ(title_to_slug("My First Note!"), "my-first-note");
  EXPECT_EQ(title_to_slug("Été 2024 — Bilan"), "été-2024-bilan");
  // Nothing in "?!" can go into a slug, so the fallback name is used rather than an empty file
  // name.
  EXPECT_EQ(title_to_slug("?!"), "untitled");
  EXPECT_EQ(to_path_stem("/v/Projects/my-note.md", "/v"), "Projects/my-note");
  // The first title key has no value and is passed over. The quoted, indented key after it counts,
  // and both layers of quotes come off.
  EXPECT_EQ(extract_fm_title_value("---\ntitle:\n \"title\": \"'Q'\"\n---\n"), "Q");
  EXPECT_EQ(collect_legacy_wikilink_targets("My Note", "Projects/my-note"),
            (std::vector<std::string>{"My Note", "Projects/my-note", "my-note"}));
  // Title, path stem and file name are the same text here, so the three collapse into one target.
  EXPECT_EQ(collect_legacy_wikilink_targets("my-note", "my-note"), (std::vector<std::string>{"my-note"}));
}

TEST(Rename, RewritesLinksAcrossTheVault) {
  TempDir v, outside;
  // The renamed note is skipped by the link rewrite, so its link to itself keeps the old name.
  testing::write_file(v / "Projects/old.md", "# Old\nself [[old]]");
  // Links are matched by their exact text up to an alias bar. The first four forms change and the
  // alias is kept; a heading suffix, padding or other letter case makes a link a different text,
  // so the last three stay.
  testing::write_file(v / "ref.md",
                      "[[Old]] [[Projects/old]] [[old]] [[old|see here]] [[Old#Part]] [[ old ]] [[OLD]]\n");
  // Being hidden does not exclude a folder; ".git" is excluded by name.
  testing::write_file(v / ".hidden/h.md", "[[old]]");
  testing::write_file(v / ".git/g.md", "[[old]]");
  testing::write_file(v / "caps.MD", "[[old]]");
  testing::write_file(outside / "x.md", "[[old]]");
  ::symlink(outside.path().c_str(), (v / "linked").c_str());
  ::symlink((outside / "x.md").c_str(), (v / "out.md").c_str());
  // No old title is passed, yet [[Old]] must still change, so the rename has to work the title out
  // from the note itself.
  auto r = rename_note(v.path(), v / "Projects/old.md", "New", std::nullopt);
  EXPECT_EQ(r.new_path, v / "Projects/new.md");
  // The two files are ref.md and .hidden/h.md. The renamed note gained a title but is not counted.
  EXPECT_EQ(r.updated_files, 2u);
  EXPECT_EQ(r.failed_updates, 0u);
  EXPECT_EQ(testing::read_file(v / "ref.md"),
            "[[Projects/new]] [[Projects/new]] [[Projects/new]] [[Projects/new|see here]] [[Old#Part]] [[ old ]] [[OLD]]\n");
  EXPECT_EQ(testing::read_file(v / "Projects/new.md"), "---\ntitle: New\n---\n# Old\nself [[old]]");
  EXPECT_EQ(testing::read_file(v / ".hidden/h.md"), "[[Projects/new]]");
  EXPECT_EQ(testing::read_file(v / ".git/g.md"), "[[old]]");
  EXPECT_EQ(testing::read_file(v / "caps.MD"), "[[old]]");
  EXPECT_EQ(testing::read_file(outside / "x.md"), "[[old]]");
  EXPECT_FALSE(fs::exists(v / "Projects/old.md"));
}

TEST(Rename, LinksToAnotherNoteOfTheSameNameStay) {
  TempDir v;
  testing::write_file(v / "a/plan.md", "a plan");
  testing::write_file(v / "b/plan.md", "b plan");
  // This note shares its heading with d/meeting-notes.md but not its file name: a clash of titles
  // alone is enough to keep a link.
  testing::write_file(v / "c/other.md", "# Meeting\n");
  testing::write_file(v / "d/meeting-notes.md", "# Meeting\n");
  testing::write_file(v / "ref.md", "[[plan]] [[a/plan]] [[Meeting]]");
  // The old names are "plan" and "a/plan". The bare one also fits b/plan.md and stays, while the
  // path form names one note and is rewritten.
  auto r = rename_note_filename(v.path(), v / "a/plan.md", "roadmap");
  EXPECT_EQ(r.new_path, v / "a/roadmap.md");
  EXPECT_EQ(testing::read_file(v / "ref.md"), "[[plan]] [[a/roadmap]] [[Meeting]]");
  move_note_to_folder(v.path(), v / "d/meeting-notes.md", v / "a");
  EXPECT_EQ(testing::read_file(v / "ref.md"), "[[plan]] [[a/roadmap]] [[Meeting]]");  // "Meeting" is c/other.md too
}

TEST(Rename, CollisionsAndRefusals) {
  TempDir v;
  testing::write_file(v / "draft.md", "text");
  testing::write_file(v / "x.md", "x");
  testing::write_file(v / "taken.md", "t");
  testing::write_file(v / "taken-2.md", "t2");
  testing::write_file(v / "F/x.md", "other");
  // Only the title changes: the file name stays, no link is touched.
  auto r = rename_note(v.path(), v / "draft.md", "draft", std::nullopt);
  EXPECT_EQ(r.new_path, v / "draft.md");
  EXPECT_EQ(testing::read_file(v / "draft.md"), "---\ntitle: draft\n---\ntext");
  // A rename by title looks for a free name: taken.md and taken-2.md exist, so the third
  // candidate, taken-3.md, wins.
  r = rename_note(v.path(), v / "x.md", "Taken", std::nullopt);
  EXPECT_EQ(r.new_path, v / "taken-3.md");
  // A rename to a given file name refuses a collision instead of numbering. A typed ".md" is not
  // doubled, otherwise the target would be taken-2.md.md and nothing would collide.
  EXPECT_EQ(error_of([&] { rename_note_filename(v.path(), v / "taken.md", "taken-2.md"); }),
            "A note with that name already exists");
  // A refused rename must leave the note whole at its old path.
  EXPECT_EQ(testing::read_file(v / "taken.md"), "t");
  testing::write_file(v / "y.md", "y");
  testing::write_file(v / "G/y.md", "g");
  EXPECT_EQ(error_of([&] { move_note_to_folder(v.path(), v / "y.md", v / "G"); }), "A note with that name already exists");
  EXPECT_EQ(testing::read_file(v / "y.md"), "y");
  // Once the extension and the space are taken off, no name is left.
  EXPECT_EQ(error_of([&] { rename_note_filename(v.path(), v / "y.md", " .md"); }), "New filename cannot be empty");
  EXPECT_EQ(error_of([&] { rename_note_filename(v.path(), v / "y.md", "a/b"); }), "Invalid filename");
  EXPECT_EQ(error_of([&] { rename_note(v.path(), v / "y.md", "  ", std::nullopt); }), "New title cannot be empty");
  EXPECT_EQ(error_of([&] { move_note_to_folder(v.path(), v / "y.md", v / "none"); }), "Folder does not exist: " + (v / "none"));
  // The note is already in this folder, trailing slash or not. That counts as nothing to do, not
  // as a collision with itself.
  EXPECT_EQ(move_note_to_folder(v.path(), v / "y.md", v.path() + "/").new_path, v / "y.md");
}

TEST(Rename, UntitledNotesTakeTheirHeading) {
  TempDir v;
  testing::write_file(v / "untitled-3.md", "# Meeting notes\nbody");
  testing::write_file(v / "untitled.md", "# Heading");
  testing::write_file(v / "untitled-draft.md", "# Heading");
  testing::write_file(v / "untitled-4.md", "no heading");
  auto r = auto_rename_untitled(v.path(), v / "untitled-3.md");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->new_path, v / "meeting-notes.md");
  // The heading already gives the title, so no frontmatter is added.
  EXPECT_EQ(testing::read_file(v / "meeting-notes.md"), "# Meeting notes\nbody");
  // The name must be "untitled-" and a number. The first two notes fail that despite their
  // headings, and the third has the name but no heading.
  EXPECT_FALSE(auto_rename_untitled(v.path(), v / "untitled.md"));
  EXPECT_FALSE(auto_rename_untitled(v.path(), v / "untitled-draft.md"));
  EXPECT_FALSE(auto_rename_untitled(v.path(), v / "untitled-4.md"));
}

TEST(Rename, InterruptedMoveIsRecovered) {
  TempDir v;
  testing::write_file(v / "old.md", "# Old\n");
  testing::write_file(v / "ref.md", "[[old]]");
  // Not derived from std::exception, so a handler for ordinary errors does not catch it.
  struct Crash {};
  set_rename_step_hook([](std::string_view step) {
    // At this step the record is written and the note lies in the backup, with nothing yet at the
    // new path. Throwing here bypasses the explicit rollback, so record and backup stay on disk as
    // after a crash.
    if (step == "backup_moved") throw Crash{};
  });
  EXPECT_THROW(rename_note_filename(v.path(), v / "old.md", "new"), Crash);
  // Left in place, the hook would throw again in the next rename.
  set_rename_step_hook({});
  // The next rename first finishes or undoes the interrupted one: the note is whole.
  auto r = rename_note_filename(v.path(), v / "ref.md", "ref2");
  EXPECT_EQ(r.new_path, v / "ref2.md");
  // Exactly one path may hold the note. Either outcome is accepted, as long as the text is
  // complete.
  EXPECT_TRUE(fs::exists(v / "old.md") != fs::exists(v / "new.md"));
  std::string kept = fs::exists(v / "old.md") ? v / "old.md" : v / "new.md";
  EXPECT_EQ(testing::read_file(kept), "# Old\n");
}

TEST(Rename, ASaveBetweenTheLinkRewritesReadAndReplaceIsKept) {
  // Another program saves ref.md after the rewrite has read it and before it replaces
  // it: once all notes are read, or once the rewritten text is written beside the note.
  for (std::string_view when : {"links_read", "link_rewrite_staged"}) {
    TempDir v;
    testing::write_file(v / "old.md", "# Old\n");
    testing::write_file(v / "ref.md", "See [[old]].\n");
    bool saved = false;
    set_rename_step_hook([&](std::string_view step) {
      // Saves once: a retry of the rewrite passes the same step again, and another save there
      // would keep changing the file under it.
      if (step != when || saved) return;
      saved = true;
      testing::write_file(v / "ref.md", "See [[old]].\nTyped meanwhile.\n");
    });
    auto r = rename_note_filename(v.path(), v / "old.md", "new");
    // The hook holds references to this iteration's locals and must not outlive them.
    set_rename_step_hook({});
    EXPECT_TRUE(saved) << when;
    EXPECT_EQ(testing::read_file(v / "ref.md"), "See [[new]].\nTyped meanwhile.\n") << when;
    // A rewrite that had to start over still counts as one file, not as a failure.
    EXPECT_EQ(r.updated_files, 1u) << when;
    EXPECT_EQ(r.failed_updates, 0u) << when;
  }
}

bool is_link(const std::string& p) {
  // lstat looks at the link itself; stat would report the file it points to.
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

unsigned mode_of(const std::string& p) {
  // Zeroed first, so a path that cannot be read gives mode 0, which matches no mode expected here.
  // Links are followed.
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(Rename, ATitleOnlyRenameKeepsTheNotesModeAndItsLink) {
  TempDir v;
  testing::write_file(v / "plain.md", "# Plain\n");
  testing::write_file(v / "target.md", "# Linked\n");
  ASSERT_EQ(::symlink("target.md", (v / "linked.md").c_str()), 0);
  // Staged files are created with mode 0600, so 0644 shows whether a rewrite lost the note's own
  // mode.
  for (const char* name : {"plain.md", "target.md"}) ::chmod((v / name).c_str(), 0644);
  // The new titles' slugs are the notes' own file names: only the title changes.
  auto plain = rename_note(v.path(), v / "plain.md", "plain", std::nullopt);
  auto linked = rename_note(v.path(), v / "linked.md", "linked", std::nullopt);
  EXPECT_EQ(plain.new_path, v / "plain.md");
  EXPECT_EQ(linked.new_path, v / "linked.md");
  EXPECT_EQ(testing::read_file(v / "plain.md"), "---\ntitle: plain\n---\n# Plain\n");
  EXPECT_EQ(mode_of(v / "plain.md"), 0644u);
  // Putting a new file at the note's path would have replaced the link and left target.md with the
  // old text.
  EXPECT_TRUE(is_link(v / "linked.md"));
  EXPECT_EQ(testing::read_file(v / "target.md"), "---\ntitle: linked\n---\n# Linked\n");
  EXPECT_EQ(mode_of(v / "target.md"), 0644u);
}

TEST(Rename, ANoteThatIsALinkMovesAsTheLink) {
  struct Case {
    const char* name;
    std::function<RenameResult(const std::string& vault)> run;
    const char* new_rel;
    const char* target_text;  // what target.md holds after
  };
  const std::vector<Case> cases = {
      {"rename after a title", [](const std::string& v) { return rename_note(v, v + "/a.md", "C", std::nullopt); },
       "c.md", "---\ntitle: C\n---\n# A\nbody\n"},
      {"rename to a file name", [](const std::string& v) { return rename_note_filename(v, v + "/a.md", "c"); },
       "c.md", "# A\nbody\n"},
      {"move into a folder", [](const std::string& v) { return move_note_to_folder(v, v + "/a.md", v + "/sub"); },
       "sub/a.md", "# A\nbody\n"},
  };
  for (const auto& c : cases) {
    TempDir v;
    testing::write_file(v / "target.md", "# A\nbody\n");
    // Makes the folder "sub" exist, since a move into a missing folder is refused.
    testing::write_file(v / "sub/keep.md", "x");
    testing::write_file(v / "ref.md", "[[a]]");
    // The link text is relative. Moved unchanged to sub/a.md it would mean sub/target.md, so the
    // move into a folder has to adjust it.
    ASSERT_EQ(::symlink("target.md", (v / "a.md").c_str()), 0);
    auto r = c.run(v.path());
    const std::string moved = v / c.new_rel;
    EXPECT_EQ(r.new_path, moved) << c.name;
    EXPECT_FALSE(fs::exists(v / "a.md")) << c.name;
    EXPECT_TRUE(is_link(moved)) << c.name;
    EXPECT_FALSE(is_link(v / "target.md")) << c.name;
    EXPECT_EQ(testing::read_file(v / "target.md"), c.target_text) << c.name;
    // Still one file: an edit through the moved link reaches the target.
    testing::write_file(moved, "edited");
    EXPECT_EQ(testing::read_file(v / "target.md"), "edited") << c.name;
    // Dropping the last three characters removes ".md": "sub/a.md" becomes the stem "sub/a".
    EXPECT_EQ(testing::read_file(v / "ref.md"), "[[" + std::string(c.new_rel, std::strlen(c.new_rel) - 3) + "]]")
        << c.name;
  }
}

TEST(Rename, AKilledRenameEndsWithEveryLinkOldOrEveryLinkNew) {
  // 100 notes holding 20 links each; the process is killed at a named step of the move or
  // after some number of rewritten notes, and the next scan's recovery runs.
  constexpr int kNotes = 100;
  // Builds both the starting text and the expected one, so comparing whole notes also catches a
  // note with a mix of old and new links.
  auto note_text = [](int i, const char* target) {
    std::string t = "# N" + std::to_string(i) + "\n";
    for (int k = 0; k < 20; ++k) t += std::string(k % 2 ? "[[" : "see [[") + target + "]]\n";
    return t;
  };
  std::vector<std::string> points = {"staged",     "record_written", "backup_moved",   "claimed",
                                     "marked",     "links_read",     "backup_deleted", "record_deleted"};
  // A fixed seed gives the same kill points on each run.
  std::mt19937 rng(49);
  // A number as a kill point means that many staged link rewrites, counted in the hook, instead of
  // a step name.
  for (int i = 0; i < 8; ++i) points.push_back(std::to_string(1 + rng() % kNotes));
  for (const auto& point : points) {
    TempDir d;
    const std::string v = d.path();
    testing::write_file(v + "/old.md", "# Old\nbody\n");
    for (int i = 0; i < kNotes; ++i) testing::write_file(v + "/n" + std::to_string(i) + ".md", note_text(i, "old"));
    // The child dies through _exit, which runs no destructors: backup, record and staged files
    // stay as they were at that moment, and the parent can examine them.
    pid_t pid = ::fork();
    if (pid == 0) {
      std::atomic<int> rewritten{0};
      set_rename_step_hook([&point, &rewritten](std::string_view step) {
        if (step == point) ::_exit(0);
        if (step == "link_rewrite_staged" && std::to_string(++rewritten) == point) ::_exit(0);
      });
      try {
        rename_note_filename(v, v + "/old.md", "new");
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(2);  // never killed
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit code 0 means killed at the chosen point, 2 that the point was never reached and 3 that
    // the rename threw. The last two would make the checks below meaningless.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << point;
    // Up to "backup_moved" the new path is empty and the note ends at old.md. From "claimed" on,
    // new.md is the staged file named in the record, so recovery repeats the link rewrite even if
    // the move was not yet marked committed.
    recover_pending_rename_transactions(v);
    const bool at_old = fs::exists(v + "/old.md"), at_new = fs::exists(v + "/new.md");
    ASSERT_NE(at_old, at_new) << point;
    EXPECT_EQ(testing::read_file(v + (at_old ? "/old.md" : "/new.md")), "# Old\nbody\n") << point;
    // The links must agree with where the note ended up: all old with old.md, all new with new.md.
    for (int i = 0; i < kNotes; ++i)
      ASSERT_EQ(testing::read_file(v + "/n" + std::to_string(i) + ".md"), note_text(i, at_old ? "old" : "new"))
          << point << " note " << i;
  }
}

TEST(TitleSync, TitleFollowsTheFileName) {
  TempDir v;
  struct Case {
    const char* name;
    const char* before;
    const char* after;  // nullptr: left alone
  } cases[] = {
      {"my-first-note.md", "---\ntitle: My First Note\n---\n", nullptr},
      {"my-first-note.md", "---\ntitle: \"'My First Note'\"\n---\n", nullptr},
      {"project-x.md", "---\ntitle: My First Note\n---\n# H\n", "---\ntitle: Project X\n---\n# H\n"},
      {"project-x.md", "body", "---\ntitle: Project X\n---\nbody"},
      {"project-x.md", "---\na: 1\n---\n", "---\na: 1\ntitle: Project X\n---\n"},
      {"project-x.md", "---\r\ntitle: Project X\r\n---\r\n", nullptr},
  };
  for (auto& c : cases) {
    testing::write_file(v / c.name, c.before);
    // A title that already agrees with the file name is left alone, through extra quotes or CRLF
    // line ends too. Otherwise it is replaced, or added with frontmatter if there is none.
    auto r = sync_title_on_open(v / c.name);
    // A result comes back just when the file was changed.
    EXPECT_EQ(r.has_value(), c.after != nullptr) << c.before;
    EXPECT_EQ(testing::read_file(v / c.name), c.after ? c.after : c.before) << c.before;
  }
  // The frontmatter is opened but never closed, so there is no certain place for a title and the
  // sync reports an error.
  testing::write_file(v / "bad.md", "---\ntitle: x\n");
  EXPECT_EQ(error_of([&] { sync_title_on_open(v / "bad.md"); }),
            "Failed to update frontmatter: Malformed frontmatter: no closing ---");
}

}  // namespace
}  // namespace velto::vault
