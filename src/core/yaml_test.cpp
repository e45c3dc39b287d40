#include "core/yaml.h"

#include <gtest/gtest.h>

namespace velto::yaml {
namespace {
using json::Json;

TEST(Yaml, ReadsCoreSchemaAndRefusesAmbiguousDocuments) {
  auto v = parse("a: yes\nb: true\nc: 0x1f\nd: ~\ne: '1'\nf: [x, 2.5]\n");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["a"], "yes");
  EXPECT_EQ((*v)["b"], true);
  EXPECT_EQ((*v)["c"], 31);
  EXPECT_TRUE((*v)["d"].is_null());
  EXPECT_EQ((*v)["e"], "1");
  EXPECT_EQ((*v)["f"][1], 2.5);

  for (const char* bad : {"a: 1\na: 2\n", "a: 1\n---\nb: 2\n", "a: [1\n"}) {
    std::string error;
    EXPECT_FALSE(parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(Yaml, EmittedDocumentsReadBackAsTheSameValue) {
  // Texts that would read back as something else must be quoted; the rest stay plain.
  Json doc = Json::object();
  doc["plain"] = "hello world";
  doc["looks_bool"] = "true";
  doc["looks_null"] = "null";
  doc["looks_int"] = "012";
  doc["dash"] = "- item";
  doc["colon"] = "a: b";
  doc["hash"] = "x #y";
  doc["quote"] = "it's";
  doc["backslash"] = "C:\\new";
  doc["spaces"] = "  padded ";
  doc["lines"] = "one\ntwo\n";
  doc["empty"] = "";
  doc["n"] = 42;
  doc["f"] = 1.0;
  doc["b"] = false;
  doc["z"] = nullptr;
  doc["list"] = Json::array({"a", 1});
  doc["none"] = Json::array();
  doc["obj"] = Json::object();
  std::string text = emit(doc);
  std::string error;
  auto back = parse(text, &error);
  ASSERT_TRUE(back) << error << "\n" << text;
  EXPECT_EQ(*back, doc) << text;
  EXPECT_NE(text.find("plain: hello world\n"), std::string::npos) << text;
  EXPECT_NE(text.find("none: []\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("---"), std::string::npos) << text;
}

}  // namespace
}  // namespace velto::yaml
