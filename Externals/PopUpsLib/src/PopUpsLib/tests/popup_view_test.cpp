// The pop-up web view through its bridge: layout in points, the page URL
// and its read access, the show codes, top-layer presentation, every link
// scheme as the page follows it, scripts and colours on the main loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "InGameBrowser/InGameBrowser.h"
#include "PopUpsLib/PopUpsView.h"
#include "Utilities/top_layer.h"
#include "platform/application.h"
#include "platform/settings.h"
#include "platform_fixture.h"
#include "popup_test_support.h"

namespace {

using popup_tests::PopUpLog;
using popups::PopUpsManager;
using popups::PopUpsViewCore;

class PopUpsViewTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        folder_ = platform::DocumentsPath() + "/popup_lib_wd/offer";
        std::filesystem::create_directories(folder_ + "/img");
        std::ofstream(folder_ + "/index.html") << "<p>offer</p>";
        std::ofstream(folder_ + "/img/a.html") << "<p>inner</p>";
        std::ofstream(platform::DocumentsPath() + "/secret.html") << "secret";
        page_ = folder_ + "/index.html";
        log_ = PopUpLog::Install();
        platform::Application::Shared().ClearOpenedURLs();
        InGameBrowser::Reset();
        InGameBrowser::Initialize();
        ASSERT_TRUE(PopUpsManager::createInstance());
        popups::PopUpsView_SetBaseView(&base_);
        core_ = PopUpsManager::getPopUpsViewCoreInstance();
    }
    void TearDown() override {
        popups::PopUpsView_SetBaseView(nullptr);
        popups::PopUpsView_Release();
        InGameBrowser::Reset();
        PopUpLog::Remove();
        PlatformTest::TearDown();
    }
    // Shows the page and lets it finish loading.
    void ShowPage(const char* query = "") {
        popups::PopUpsView_SetScreenLayout(300, 200, 600, 400);
        ASSERT_EQ(popups::PopUpsView_Show(page_.c_str(), query), 0);
        Drain();
        ASSERT_TRUE(core_->IsInPopUps());
    }
    // The library's view of the reports: without a library each one is a
    // "PopUp instanced expired" line, so they are counted here.
    size_t Reports() {
        size_t count = 0;
        for (const std::string& line : log_->Take())
            count += line == "3 PopUp instanced expired" ? 1 : 0;
        return count;
    }

    platform::View base_;
    PopUpsViewCore* core_ = nullptr;
    std::string folder_;
    std::string page_;
    std::shared_ptr<PopUpLog> log_;
};

TEST_F(PopUpsViewTest, ShowsThePageInPointsWithItsQueryAndReadAccess) {
    ShowPage("a=1");
    EXPECT_EQ(core_->ScreenScale(), 2.0f);
    EXPECT_EQ(core_->PopupX(), 150u);
    EXPECT_EQ(core_->PopupY(), 100u);
    EXPECT_EQ(core_->PopupWidth(), 300u);
    EXPECT_EQ(core_->PopupHeight(), 200u);
    EXPECT_EQ(core_->PageUrl(), "file://" + page_ + "?os=ios&width=300&height=200&a=1");
    EXPECT_EQ(core_->AssetFolderUrl(), "file://" + folder_ + "/");
    ASSERT_NE(core_->WebView(), nullptr);
    EXPECT_EQ(core_->WebView()->Body(), "<p>offer</p>");
    EXPECT_FALSE(core_->WebView()->IsOpaque());
    EXPECT_EQ(core_->Container()->Tag(), icp::kTopLayerTagBase + 100);
    EXPECT_EQ(core_->Container()->Frame().width, 300.0f);
    EXPECT_EQ(base_.Subviews().size(), 1u);
    // The system version 8.0 of the settings' default shows a UIWebView.
    EXPECT_EQ(core_->WebView()->Kind(), platform::WebViewKind::kUIWebView);
    EXPECT_EQ(Reports(), 1u);  // the finished load, state 2

    // A second show while the first is up answers 7 and changes nothing.
    EXPECT_EQ(popups::PopUpsView_Show(page_.c_str(), ""), 7);
    EXPECT_TRUE(core_->IsInPopUps());
    core_->Hide();
    EXPECT_EQ(base_.Subviews().size(), 0u);
    EXPECT_EQ(core_->WebView(), nullptr);
    EXPECT_EQ(Reports(), 1u);
    // Hiding with nothing shown still reports the close.
    core_->Hide();
    EXPECT_EQ(Reports(), 1u);

    platform::SetSetting("device.systemVersion", "9.0");
    popups::PopUpsView_SetScreenLayout(300, 200, 600, 400);
    ASSERT_EQ(popups::PopUpsView_Show(page_.c_str(), ""), 0);
    EXPECT_EQ(core_->PageUrl(), "file://" + page_ + "?os=ios&width=300&height=200");
    EXPECT_EQ(core_->WebView()->Kind(), platform::WebViewKind::kWKWebView);
    EXPECT_EQ(core_->WebView()->ReadAccessUrl(), "file://" + folder_ + "/");
}

TEST_F(PopUpsViewTest, RefusesBadShowsWithTheirCodes) {
    EXPECT_EQ(core_->Show(nullptr, page_.c_str(), ""), 6);
    EXPECT_EQ(core_->Show(&base_, nullptr, ""), 6);
    EXPECT_EQ(core_->Show(&base_, (folder_ + "/missing.html").c_str(), ""), 1);
    EXPECT_FALSE(core_->IsLoading());
    popups::PopUpsView_SetBaseView(nullptr);
    EXPECT_EQ(popups::PopUpsView_Show(page_.c_str(), ""), -1);
    popups::PopUpsView_SetBaseView(&base_);
    popups::PopUpsView_Release();
    EXPECT_EQ(popups::PopUpsView_Show(page_.c_str(), ""), -1);
    // Without a view core nothing is deleted, and the answer says so.
    EXPECT_FALSE(popups::PopUpsView_DeleteAsset(folder_.c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder_));
    ASSERT_TRUE(PopUpsManager::createInstance());
    core_ = PopUpsManager::getPopUpsViewCoreInstance();
    EXPECT_TRUE(popups::PopUpsView_DeleteAsset(folder_.c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder_));
}

TEST_F(PopUpsViewTest, ActsOnEveryFollowedLinkByItsScheme) {
    platform::SetSetting("device.systemVersion", "9.3.2");
    struct Case {
        std::string link;
        const char* survey;
        bool closes;
        std::vector<std::string> opened;
        std::vector<std::string> browser;
    };
    const std::string inside = "file://" + folder_ + "/img/a.html";
    const Case cases[] = {
        {"xpromo:https://store.example/app", "", true, {"https://store.example/app"}, {}},
        {"xpromo:itms-apps://itunes.example/id1", "", true, {"itms-apps://itunes.example/id1"}, {}},
        // A page may not open other applications' schemes through xpromo.
        {"xpromo:otherapp://wipe", "", true, {}, {}},
        {"http://news.example/a?b=1", "", true, {"http://news.example/a?b=1"}, {}},
        {"https://news.example/", "", true, {"https://news.example/"}, {}},
        {"browser:https://help.example/faq", "", true, {}, {"https://help.example/faq"}},
        {"survey:https://poll.example/q", "&score=3", true, {}, {"https://poll.example/q&score=3"}},
        {"survey:https://poll.example/q", "", true, {}, {"https://poll.example/q"}},
        {"goto:shop", "", true, {}, {}},
        {"about:blank", "", false, {}, {}},
        {inside, "", false, {}, {}},
        {"file://" + folder_ + "/../../secret.html", "", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ShowPage();
        Reports();
        platform::Application::Shared().ClearOpenedURLs();
        InGameBrowser::Reset();
        InGameBrowser::Initialize();
        popups::PopUpsView_SetDataSurvey(c.survey);
        core_->WebView()->TapLink(c.link);
        Drain();
        EXPECT_EQ(!core_->IsInPopUps(), c.closes);
        // A followed link is reported (and the close after it); about:blank
        // and file pages are not.
        EXPECT_EQ(Reports(), c.closes ? 2u : (c.link == inside ? 1u : 0u));
        EXPECT_EQ(platform::Application::Shared().OpenedURLs(), c.opened);
        EXPECT_EQ(InGameBrowser::OpenedURLs(), c.browser);
        if (!c.closes)
            core_->Hide();
    }
    // A file page inside the folder loaded; one outside did not.
    ShowPage();
    core_->WebView()->TapLink("file://" + platform::DocumentsPath() + "/secret.html");
    Drain();
    EXPECT_EQ(core_->WebView()->Body(), "<p>offer</p>");
    core_->WebView()->TapLink(inside);
    Drain();
    EXPECT_EQ(core_->WebView()->Body(), "<p>inner</p>");
}

TEST_F(PopUpsViewTest, ScriptsAndColoursRunOnTheMainLoopWhileShowing) {
    popups::PopUpsView_CallJavascript("dropped()");
    popups::PopUpsView_SetBackgroundColor(255, 255, 255, 255);
    Drain();
    ShowPage();
    popups::PopUpsView_CallJavascript("SetTimer('a','5')");
    popups::PopUpsView_SetBackgroundColor(255, 51, 102, 0);
    EXPECT_TRUE(core_->WebView()->EvaluatedScripts().empty());
    Drain();
    EXPECT_EQ(core_->WebView()->EvaluatedScripts(),
              (std::vector<std::string>{"SetTimer('a','5');"}));
    EXPECT_EQ(core_->WebView()->BackgroundColor(), (platform::WebColor{0.2f, 0.4f, 0.0f, 1.0f}));
    // A request still queued when the pop-up closes reaches nothing.
    popups::PopUpsView_CallJavascript("late()");
    core_->Hide();
    Drain();
}

}  // namespace
