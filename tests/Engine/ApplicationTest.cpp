// App-wide services and the trace writer.
#include <gtest/gtest.h>

#include <sstream>

#include "Engine/Session/TraceWriter.h"
#include "Engine/Core/Application.h"
#include "tests/Support/RecordingOpener.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TestPlatform.h"

using namespace eng;

using eng::test::RecordingOpener;

class App : public test::SceneFixture {};

TEST_F(App, OpeningAWebPageIsTracedAndHandedToTheOpener) {
  RecordingOpener opener;
  {
    test::TestPlatform platform;
    platform.opener = &opener;
    Application::OpenURL("https://example.com/a b;c");
  }
  ASSERT_EQ(trace->Count("url"), 1);
  EXPECT_EQ(trace->Of("url")[0]["url"], "https://example.com/a b;c");
  EXPECT_EQ(opener.urls, (std::vector<std::string>{"https://example.com/a b;c"}));
}

TEST_F(App, AnAddressThatIsNotAWebPageNeverReachesTheOpener) {
  RecordingOpener opener;
  {
    test::TestPlatform platform;
    platform.opener = &opener;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ms-settings:"}) {
      Application::OpenURL(url);
    }
    Application::OpenURL(" http://example.com\n");
  }
  EXPECT_EQ(opener.urls, (std::vector<std::string>{"http://example.com"})) << "opened as checked";
  EXPECT_EQ(log.Count(LogLevel::Warning), 3);
  EXPECT_EQ(log.Count("Refused to open file:///etc/passwd: only http and https addresses open"), 1);
  EXPECT_EQ(trace->Count("url"), 4) << "every request is traced, refused or not";
}

TEST(AppSettings, TargetFrameRateIsKept) {
  Application::SetTargetFrameRate(60);
  EXPECT_EQ(Application::targetFrameRate(), 60);
}

TEST_F(App, TraceWriterStampsEventsAndCarriesLogLinesWithTheirContext) {
  std::ostringstream jsonl, text;
  GameObject* lens = Object("Lens");
  Frames(3);
  {
    trace.reset();  // the writer takes over as the sink
    TraceWriter writer(jsonl, TraceFormat::Jsonl);
    Log::Warning("[LightEyeAnimator] 颜色列表为空，动画取消。", lens);
  }
  {
    TraceWriter writer(text, TraceFormat::Text);
    Trace::Emit("sound", {{"source", "/Managers/Sound"}, {"clip", "Audio/start"}, {"volume", 1},
                          {"mode", "oneshot"}});
  }
  const auto line = nlohmann::json::parse(jsonl.str());
  EXPECT_EQ(line["ev"], "log");
  EXPECT_EQ(line["level"], "warning");
  EXPECT_EQ(line["message"], "[LightEyeAnimator] 颜色列表为空，动画取消。");
  EXPECT_EQ(line["context"], "/Lens");
  EXPECT_EQ(line["frame"], 3);
  EXPECT_DOUBLE_EQ(line["t"].get<double>(), 3.0 / 60.0);
  EXPECT_NE(text.str().find("sound    Audio/start on /Managers/Sound (oneshot, volume 1)"),
            std::string::npos)
      << text.str();
}
