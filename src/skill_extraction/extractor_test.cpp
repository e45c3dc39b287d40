/*
 * Checks the prompt text without running anything, then runs the extractor against a fake agent
 * program steered by environment variables. The fake records its arguments and, when told to, its
 * input, so the tests can compare what was sent as well as what came back. Failures are compared
 * by their full message or its start, since that text is what the caller gets.
 */
#include "skill_extraction/extractor.h"

#include <csignal>

#include <gtest/gtest.h>

#include "ai_agents/runtime.h"
#include "testing/agent_fakes.h"
#include "testing/errors.h"

namespace velto::skill_extraction {
namespace {

// Bytes of the block without its fact lines: rule with line break, title line, rule with two line
// breaks, guidance, the empty line after the facts, and the reminder. They add up to 755, so an
// edit to that wording needs a new number here.
constexpr std::size_t kFixedBlockBytes = 79 + 43 + 80 + 360 + 1 + 192;

TEST(ExtractionPrompt, Placeholders) {
  const auto prompt = build_extraction_prompt(std::nullopt);
  // Neither placeholder may survive, and the taxonomy text must not bring in a double underscore
  // of its own.
  EXPECT_EQ(prompt.find("__"), std::string::npos);
  EXPECT_NE(prompt.find("CANONICAL TAXONOMY:\n- legal-compliance "), std::string::npos);
  EXPECT_EQ(prompt.back(), '\n');
  // Without a context the placeholder line is empty: three empty lines before the first rule.
  EXPECT_NE(prompt.find("tinker with.\n\n\n\n" + std::string(78, '=') + "\nTOOL VS SERVICE"), std::string::npos)
      << prompt.substr(0, 600);
  // A context object without any field must give the very same prompt as no context at all.
  EXPECT_EQ(build_extraction_prompt(OnboardingUserContext{}), prompt);
}

TEST(ExtractionPrompt, UserContextBlock) {
  EXPECT_EQ(user_context_block(std::nullopt), "");
  EXPECT_EQ(user_context_block(OnboardingUserContext{}), "");
  OnboardingUserContext siret;
  siret.siret = "12345678900011";
  auto block = user_context_block(siret);
  // The exact size proves that the four absent fields left no label or empty line behind.
  EXPECT_EQ(block.size(), kFixedBlockBytes + std::string("- SIRET: 12345678900011\n").size());
  EXPECT_NE(block.find("skills.\n\n- SIRET: 12345678900011\n\nAnonymisation"), std::string::npos);
  EXPECT_EQ(block.rfind(std::string(78, '=') + "\nUSER CONTEXT (verified, not from sessions)\n", 0), 0u);

  // The values follow the struct's field order. The blanks around the name and the empty country
  // must both come through.
  OnboardingUserContext all{" Jeanne ", "ACME", "Conseil", "", "1"};
  block = user_context_block(all);
  EXPECT_NE(block.find("- Legal name:  Jeanne \n- Registered entity: ACME\n- Declared activity: Conseil\n"
                       "- Country: \n- SIRET: 1\n\n"),
            std::string::npos);
  // A value that reads like the other placeholder stays as written.
  OnboardingUserContext sly;
  sly.country = "__TAXONOMY_INJECTION__";
  EXPECT_NE(build_extraction_prompt(sly).find("- Country: __TAXONOMY_INJECTION__\n"), std::string::npos);
}

TEST(ExtractionPrompt, ContextReader) {
  // The null leaves the field unset and the unlisted key is passed over, although its value is a
  // number.
  auto c = read_onboarding_user_context(json::Json::parse(R"({"country":"FR","siret":null,"x":1})"));
  EXPECT_EQ(c.country, "FR");
  EXPECT_FALSE(c.siret);
  // Two values for five fields are enough; the rest stay unset.
  auto a = read_onboarding_user_context(json::Json::parse(R"(["N", null])"));
  EXPECT_EQ(a.display_name, "N");
  EXPECT_FALSE(a.company_name);
  // One value more than there are fields is an error, not something to ignore.
  EXPECT_THROW(read_onboarding_user_context(json::Json::parse(R"(["1","2","3","4","5","6"])")), json::DecodeError);
  EXPECT_THROW(read_onboarding_user_context(json::Json::parse(R"({"country":3})")), json::DecodeError);
}

struct ExtractorRun : ::testing::Test {
  testing::FakeAgents fx;
  // Sets what the fake prints on standard output. A second call in the same test overwrites the
  // first text.
  void answer(const std::string& text) {
    testing::write_file(fx.home() + "/answer.txt", text);
    fx.set_env("FAKE_AGENT_FIXTURE", fx.home() + "/answer.txt");
  }
};

TEST_F(ExtractorRun, ArgvStdinAndTheAnswerAsPrinted) {
  // Makes the fake read its input and keep a copy, which the last check compares.
  fx.set_env("FAKE_AGENT_STDIN", "1");
  answer("  \nHere it is: {\"bio\":\"b\"}\n\n");
  // More than a pipe holds, so the input is written while the output drains.
  const std::string sample(300000, 's');
  OnboardingUserContext ctx;
  ctx.country = "FR";
  // The blanks and the prose around the object must come back untouched.
  EXPECT_EQ(invoke_claude_extractor(sample, ctx), "  \nHere it is: {\"bio\":\"b\"}\n\n");
  EXPECT_EQ(fx.argv(), (std::vector<std::string>{"-p", build_extraction_prompt(ctx), "--output-format", "text"}));
  EXPECT_EQ(fx.recorded("stdin"), sample);
}

TEST_F(ExtractorRun, FailedExits) {
  fx.set_env("FAKE_AGENT_STDIN", "1");
  // Both streams hold only blanks, so the message falls through to the fixed hint.
  answer(" \n\t");
  fx.set_env("FAKE_AGENT_STDERR", "  \n");
  fx.set_env("FAKE_AGENT_EXIT", "1");
  EXPECT_EQ(testing::error_of([] { invoke_claude_extractor("sample", std::nullopt); }),
            "claude CLI exited with status exit status: 1: no stderr/stdout from claude CLI. If this only happens "
            "from a restricted sandbox, rerun from a normal terminal or the app runtime.");
  answer("oops\n");
  fx.set_env("FAKE_AGENT_STDERR", std::nullopt);
  fx.set_env("FAKE_AGENT_EXIT", "2");
  EXPECT_EQ(testing::error_of([] { invoke_claude_extractor("sample", std::nullopt); }),
            "claude CLI exited with status exit status: 2: stdout: oops");
  // Standard output still holds "oops", yet standard error wins once it has text.
  fx.set_env("FAKE_AGENT_STDERR", " quota reached \n");
  EXPECT_EQ(testing::error_of([] { invoke_claude_extractor("sample", std::nullopt); }),
            "claude CLI exited with status exit status: 2: quota reached");
}

TEST_F(ExtractorRun, AProgramThatNeverReadsItsInputFailsTheWriteFirst) {
  // By default, writing to a pipe nobody reads any more kills the process with this signal.
  // Ignored, the write fails with error 32, which can be reported.
  std::signal(SIGPIPE, SIG_IGN);  // as the app does at start-up
  // The fake does not read standard input here: a sample past the pipe's buffer cannot go.
  answer("{}");
  fx.set_env("FAKE_AGENT_EXIT", "3");
  // The sample is 1048576 bytes. The fake also exits with 3, but the message must name the failed
  // write.
  EXPECT_EQ(testing::error_of([] { invoke_claude_extractor(std::string(1 << 20, 's'), std::nullopt); }),
            "Failed to write input to claude: Broken pipe (os error 32)");
}

TEST_F(ExtractorRun, QuittingStopsTheExtractor) {
  // The stop comes before the run starts, so this checks that a child registered afterwards is
  // stopped too.
  ai_agents::stop_agent_runs(std::chrono::milliseconds(10));
  fx.set_env("FAKE_AGENT_SLEEP", "30");
  auto err = testing::error_of([] { invoke_claude_extractor("", std::nullopt); });
  // The stop reaches beyond this test's fixture, so it is lifted before anything else runs an
  // agent.
  ai_agents::allow_agent_runs_again();
  EXPECT_EQ(err.rfind("claude CLI exited with status signal: 9 (SIGKILL)", 0), 0u) << err;
}

}  // namespace
}  // namespace velto::skill_extraction
