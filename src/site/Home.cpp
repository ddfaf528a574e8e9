/*
 * Builds one session's site and keeps the visible page, its title and its language in step with
 * the internal path. Construction loads texts, styles and scripts, creates the menu with its stack
 * of pages, then adds the head entries for the first address. Later path changes pass through
 * handlers in the order of their connection: home page, language, the menu's own selection, and
 * last the title or not-found view. The blog, expertise and contact pages are built when first
 * shown, so a search for the blog widget may find none.
 */
#include "Home.h"

#include "DeferredWidget.h"
#include "SitePages.h"
#include "demos/Demonstrations.h"
#include "demos/WhenInView.h"
#include "demos/ZeroDelayTimer.h"

#include "BlogView.h"
#include "SimpleChatServer.h"

#include <Wt/WAnchor.h>
#include <Wt/WAnimation.h>
#include <Wt/WBootstrapTheme.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WEnvironment.h>
#include <Wt/WImage.h>
#include <Wt/WLocale.h>
#include <Wt/WMenu.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WStackedWidget.h>
#include <Wt/WTemplate.h>
#include <Wt/WText.h>

#include <functional>


Home::Home(const Wt::WEnvironment& env) : Wt::WApplication(env), connectionPool_(nullptr), chatServer_(nullptr)
{
  init();
}

Home::Home(const Wt::WEnvironment& env, Wt::Dbo::SqlConnectionPool& pool, SimpleChatServer& chatServer)
    : Wt::WApplication(env), connectionPool_(&pool), chatServer_(&chatServer)
{
  init();
}

// The language table must be filled before ensureHomePage, which reads it for the links and the
// language choice. describeFirstPage comes last because it needs the language chosen there.
void Home::init()
{
  messageResourceBundle().use(appRoot() + "orvanta", false);
  useStyleSheet("css/home.css", "all");
  setTitle("Orvanta"); // until the page knows what it shows (updatePage)
  // Browsers and feed readers find the blog's feed from any page of the site.
  addMetaLink("/wt/blog/feed/", "alternate", "", "", "application/rss+xml");

  auto theme = std::make_shared<Wt::WBootstrapTheme>();
  theme->setVersion(Wt::BootstrapVersion::v3);
  setTheme(theme);

  requireJQuery("jquery/jquery-3.3.1.min.js");
  require("js/bootstrap.min.js", "");
  useStyleSheet("resources/themes/bootstrap/3/bootstrap-theme.min.css", "all");
  useStyleSheet("resources/themes/bootstrap/3/bootstrap.min.css", "all");

  setLocale(Wt::WLocale(""));

  language_ = 0;
  for (const Lang& lang : siteLanguages())
    languages_.push_back(lang);

  // Both handlers are connected before the menu exists, so the language and the menu's base path
  // are set before the menu reads a changed path.
  internalPathChanged().connect(this, &Home::ensureHomePage);
  internalPathChanged().connect(this, &Home::setLanguageFromPath);

  ensureHomePage();
  describeFirstPage();
}

// Sets the status and head entries from the address the session began with. For "/th/contact" the
// canonical link ends in "/th/contact", the alternates in "/contact" and "/th/contact", and
// "x-default" in "/contact". An address without a page gets 404 and none of these entries.
void Home::describeFirstPage()
{
  const SiteAddress address = siteAddress(internalPath());
  if (!address.page) {
    setPageStatus(404);
    return;
  }
  addMetaHeader("description", Wt::WString::tr("page-description." + address.page->name));
  // Search engines want absolute addresses: this page, and where it lives in each language.
  const std::string origin = environment().urlScheme() + "://" + environment().hostName();
  addMetaLink(origin + address.canonicalPath(language_), "canonical");
  for (int i = 0; i < static_cast<int>(languages_.size()); ++i)
    addMetaLink(origin + address.canonicalPath(i), "alternate", "", languages_[i].code);
  addMetaLink(origin + address.canonicalPath(0), "alternate", "", "x-default");
}

// Runs after a change of path or language and when the blog shows another post. A valid address
// only gets its title here, since the menu selects the page. The blog lookup gives null until that
// page is built.
void Home::updatePage()
{
  if (!homePage_)
    return;
  const SiteAddress address = siteAddress(internalPath());
  if (!address.page) {
    pages_->setCurrentWidget(notFound_);
    setTitle(Wt::WString::tr("page-title.not-found"));
    return;
  }
  nameAfter(address, dynamic_cast<BlogView*>(findWidget("blog")));
}

// Takes the blog as an argument because createBlogPage calls this before the new page is in the
// widget tree, where findWidget could not find it. A null blog or an empty post title gives the
// page's general title.
void Home::nameAfter(const SiteAddress& address, const BlogView* blog)
{
  if (!address.page)
    return;
  if (address.page->name == "blog" && blog && !blog->shownPostTitle().empty())
    setTitle(Wt::WString::tr("page-title.post").arg(blog->shownPostTitle()));
  else
    setTitle(Wt::WString::tr("page-title." + address.page->name));
}

Home::~Home()
{
  languages_.clear();
}

// createHome sets homePage_, which makes later calls return at once. The final updatePage is
// needed for the first language, where setLanguageFromPath changes nothing and so sets no title.
void Home::ensureHomePage()
{
  if (homePage_)
    return;
  root()->clear();
  createHome();
  setLanguageFromPath();
  updatePage();
}

void Home::setLanguageFromPath()
{
  // "/th/blog/x" gives "th", then "/th/", which is index 1. "/blog/" matches no language and falls
  // back to 0, while an empty path becomes "/", index 0 itself.
  std::string p = internalPathNextPart("/");
  p = p.empty() ? "/" : "/" + p + "/";
  int index = 0;
  for (int i = 0; i < static_cast<int>(languages_.size()); ++i) {
    if (languages_[i].path == p) {
      index = i;
      break;
    }
  }
  if (index != language_)
    setLanguage(index);
}

// The index must lie within languages_. The menu and, once built, the blog get the new prefix, so
// the links they make stay in the chosen language. Before createHome there is no menu to change,
// hence the early return.
void Home::setLanguage(int index)
{
  if (!homePage_)
    return;
  const Lang& lang = languages_[index];
  setLocale(Wt::WLocale(lang.code));
  mainMenu_->setInternalBasePath(lang.path);
  if (auto* blog = dynamic_cast<BlogView*>(findWidget("blog")))
    blog->setInternalBasePath(lang.path + "blog/");
  language_ = index;
  updatePage();
}

void Home::createHome()
{
  homePage_ = root()->addWidget(std::make_unique<Wt::WTemplate>(Wt::WString::tr("template")));

  auto languagesDiv = std::make_unique<Wt::WContainerWidget>();
  languagesDiv->setId("top_languages");
  for (std::size_t i = 0; i < languages_.size(); ++i) {
    if (i != 0)
      languagesDiv->addNew<Wt::WText>("- ");
    const Lang& lang = languages_[i];
    // Each link leads to the language's start path, not to the same page in that language: from
    // "/contact" the Thai link opens the overview at "/th/".
    languagesDiv->addNew<Wt::WAnchor>(Wt::WLink(Wt::LinkType::InternalPath, lang.path),
                                      Wt::WString::fromUTF8(lang.longDescription));
  }

  auto contents = std::make_unique<Wt::WStackedWidget>();
  pages_ = contents.get();
  contents->setTransitionAnimation(
      Wt::WAnimation(Wt::AnimationEffect::Fade, Wt::TimingFunction::EaseIn, 250), false);
  contents->setId("main_page");

  auto menu = std::make_unique<Wt::WMenu>(contents.get());
  mainMenu_ = menu.get();

  mainMenu_->addItem(Wt::WString::tr("overview"),
                     std::make_unique<Wt::WText>(Wt::WString::tr("home.overview")),
                     Wt::ContentLoading::Lazy)
      ->setPathComponent("");
  // Without an explicit path component the toolkit derives it from the text's key, so "blog",
  // "expertise" and "contact" must agree with the names in sitePages().
  mainMenu_->addItem(Wt::WString::tr("blog"),
                     deferCreate(std::bind(&Home::createBlogPage, this)), Wt::ContentLoading::Lazy);
  mainMenu_->addItem(Wt::WString::tr("expertise"),
                     deferCreate([this] { return createExpertisePage(); }), Wt::ContentLoading::Lazy);
  mainMenu_->addItem(Wt::WString::tr("contact"),
                     deferCreate([this] { return createContactPage(); }), Wt::ContentLoading::Lazy);

  // Not an item of the menu: shown, menu and all, where no page lives (updatePage).
  notFound_ = pages_->addWidget(std::make_unique<Wt::WTemplate>(Wt::WString::tr("home.not-found")));

  mainMenu_->setInternalPathEnabled("/");
  mainMenu_->setStyleClass("nav navbar-nav  navbar-right");
  // After the menu's own handler, so that the not-found view wins over its selection.
  internalPathChanged().connect(this, &Home::updatePage);

  homePage_->bindWidget("languages", std::move(languagesDiv));
  homePage_->bindWidget("menu", std::move(menu));
  homePage_->bindWidget("contents", std::move(contents));
  auto logo = std::make_unique<Wt::WImage>(Wt::WLink("icons/brelvinlogo.png"));
  logo->resize(Wt::WLength("80px"), Wt::WLength("80px"));
  homePage_->bindWidget("logo", std::move(logo));

  doJavaScript("\n\n$('.nav').affix({offset: {top: 90} }) \n$(\"#myCarousel\").carousel({interval: 5000});\n\n",
               true);
  doJavaScript("$('.navbar-nav>li>a').on('click', function(){\n    $('.navbar-collapse').collapse('hide');\n});",
               true);
}

std::unique_ptr<Wt::WWidget> Home::createBlogPage()
{
  auto page = std::make_unique<Wt::WTemplate>(Wt::WString::tr("blogViewContainer"));
  if (!connectionPool_) {
    page->bindEmpty("blogview");
    doJavaScript("loadScript(\"/chat.js?div=chat\", null)", true);
    return page;
  }
  const std::string basePath = languages_[language_].path + "blog/";
  auto* blog = page->bindWidget("blogview", std::make_unique<BlogView>(basePath, *connectionPool_, "/wt/blog/feed/"));
  doJavaScript("loadScript(\"/chat.js?div=chat\", null)", true);
  // setLanguage and updatePage find the blog by this name.
  blog->setObjectName("blog");
  blog->userChanged().connect(this, &Home::loginChat);
  blog->shownPostChanged().connect(this, &Home::updatePage);
  // The blog has shown its first page already, before anyone listened.
  nameAfter(siteAddress(internalPath()), blog);
  return page;
}

void Home::loginChat(const Wt::WString& name)
{
  Wt::WString chatName = name;
  if (chatName.empty() && chatServer_)
    chatName = chatServer_->freeGuestName();
  // The literal is quoted and escaped, so a name with an apostrophe stays one string in the
  // script. If the chat is not loaded yet, the script sends nothing.
  const std::string literal = chatName.jsStringLiteral('\'');
  Wt::WApplication::instance()->doJavaScript(
      "if (window.chat && window.chat.emit) {"
      " try { window.chat.emit(window.chat, 'login', " + literal + "); } catch (e) {} }",
      true);
}

std::unique_ptr<Wt::WWidget> Home::createExpertisePage()
{
  auto page = std::make_unique<Wt::WTemplate>(Wt::WString::tr("home.expertise"));
  // Real text until the demonstrations arrive (and for good without scripts).
  auto* chartPlace = page->bindWidget(
      "matlab", std::make_unique<Wt::WText>(Wt::WString::tr("home.demo-waiting.matlab")));
  page->bindWidget("ocean", std::make_unique<Wt::WText>(Wt::WString::tr("home.demo-waiting.ocean")));
  // The watch belongs to this template, not to the placeholder it watches, so it survives when
  // binding "matlab" replaces that placeholder.
  Wt::WTemplate* target = page.get();
  // Drawing the chart and compiling the ocean keep a phone busy for a while: not before the
  // visitor scrolls towards them (the page's first paint and its menu come first).
  whenInView(*chartPlace, *target, [target] {
    target->bindWidget("matlab", createSurfaceChart());
    target->bindWidget("ocean", createOceanDemo());
  });
  return page;
}

std::unique_ptr<Wt::WWidget> Home::createContactPage()
{
  auto page = std::make_unique<Wt::WTemplate>(Wt::WString::tr("home.contact"));
  page->bindWidget("map", std::make_unique<Wt::WText>(Wt::WString::tr("home.demo-waiting.map")));
  Wt::WTemplate* target = page.get();
  // The page is returned with its waiting text and gets the map when the timer fires; the template
  // must still exist then.
  startZeroDelayTimer([target] { target->bindWidget("map", CreateMap()); });
  return page;
}

std::unique_ptr<Wt::WApplication> createHomeApplication(const Wt::WEnvironment& env)
{
  return std::make_unique<Home>(env);
}
