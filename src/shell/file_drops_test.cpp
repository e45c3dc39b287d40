#include "shell/file_drops.h"

#include <gtest/gtest.h>

namespace velto::shell {
namespace {

using Paths = std::vector<std::string>;

TEST(FileDrops, UriListsGiveLocalPathsOnly) {
  EXPECT_EQ(paths_from_uri_list("# a comment\r\nfile:///home/me/My%20Photo.png\r\n"
                                "file://localhost/tmp/doc.PDF\r\nFILE:///tmp/up.png\r\n"
                                "file://server/share/x.png\r\nhttps://example.com/a.png\r\n"
                                "file:///bad%ZZ.png\r\nfile:///nul%00.png\r\nfile:/short/form.jpg\r\n\r\n"),
            (Paths{"/home/me/My Photo.png", "/tmp/doc.PDF", "/tmp/up.png", "/short/form.jpg"}));
  EXPECT_EQ(paths_from_uri_list(""), Paths{});
  EXPECT_EQ(paths_from_uris({"file:///a/b.png", "relative.png", "file://"}), Paths{"/a/b.png"});
}

TEST(FileDrops, EachDropIsDeliveredOnceWhicheverOfDataAndDropComesFirst) {
  DropTracker t;
  // The view asks for the data while the pointer moves, often more than once.
  EXPECT_FALSE(t.data(1, {"/a.png"}));
  EXPECT_FALSE(t.data(1, {"/a.png", "/b.png"}));
  EXPECT_EQ(t.drop(1), (Paths{"/a.png", "/b.png"}));
  EXPECT_FALSE(t.data(1, {"/a.png"}));
  EXPECT_FALSE(t.drop(1));

  // A drop before its data waits for it.
  EXPECT_FALSE(t.drop(2));
  EXPECT_EQ(t.data(2, {"/c.pdf"}), Paths{"/c.pdf"});
  EXPECT_FALSE(t.data(2, {"/c.pdf"}));

  // A drag that ended without a drop leaves nothing for the next one.
  EXPECT_FALSE(t.data(3, {"/left.png"}));
  EXPECT_FALSE(t.data(4, {"/d.png"}));
  EXPECT_EQ(t.drop(4), Paths{"/d.png"});
}

}  // namespace
}  // namespace velto::shell
