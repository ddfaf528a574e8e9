// Cost of the blog's views: a new session's first page of the blog (ten posts with comment
// trees, on blogs of 10, 1,000 and 10,000 posts; and ten posts with 0, 250, 1,000 and 10,000
// comments in all), the archive of 500 posts, the event that saves a comment, and the memory of
// open blog sessions with those front pages. Runs the views in the toolkit's test
// environment (no sockets). Every SQL statement is echoed on standard error, as the server
// does: run `./bench_blog 2> /dev/null` to see only the figures.
//
// Memory per session counts the heap that an open session keeps once its first page has gone
// out: the application, its widget tree, the blog's database session and what the toolkit's
// session holds for it. The page itself is not counted, since a server sends it and forgets
// it: a visit takes the page from the test environment (which then keeps no copy) and keeps
// only its size.

#include "BlogView.h"

#include "BlogImpl.h"
#include "BlogSchema.h"
#include "BlogSession.h"
#include "Comment.h"
#include "Post.h"
#include "User.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WTemplate.h>
#include <Wt/WTextArea.h>

#include <benchmark/benchmark.h>
#include <gperftools/malloc_extension.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string kAppRoot = ORVANTA_SOURCE_DIR "/approot/";
constexpr int kCommentsPerPost = 12;
constexpr int kFrontPagePosts = 10;

// A blog database in a temporary folder with `posts` published posts, each with a tree of
// `commentsPerPost` comments (replies to replies, three levels deep).
class BenchDatabase {
public:
  explicit BenchDatabase(int posts, int commentsPerPost = kCommentsPerPost)
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "blogbench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    pool_ = BlogSession::openConnectionPool((folder_ / "blog.db").string());
    BlogSession session(*pool_);
    Wt::Dbo::Transaction transaction(session);
    BlogSchema::create(session);
    auto author = session.add(std::make_unique<User>());
    author.modify()->name = "author";
    Wt::WDateTime date(Wt::WDate(2015, 1, 1));
    for (int i = 0; i < posts; ++i) {
      date = date.addSecs(6 * 3600);
      auto post = session.add(std::make_unique<Post>());
      Post* p = post.modify();
      p->state = Post::Published;
      p->author = author;
      p->date = date;
      p->title = "Post number " + std::to_string(i);
      p->briefSrc = p->briefHtml = "<p>The opening of a post, a sentence or two long.</p>";
      p->bodySrc = p->bodyHtml = "<p>" + std::string(2000, 'x') + "</p>";
      auto root = session.add(std::make_unique<Comment>());
      root.modify()->post = post;
      Wt::Dbo::ptr<Comment> parent = root;
      for (int c = 0; c < commentsPerPost; ++c) {
        auto comment = session.add(std::make_unique<Comment>());
        comment.modify()->post = post;
        comment.modify()->parent = c % 3 == 0 ? root : parent;
        comment.modify()->date = date.addSecs(c * 60);
        comment.modify()->updateText("A comment of a few words\n\nand a second paragraph.");
        parent = comment;
      }
    }
    transaction.commit();
  }

  ~BenchDatabase()
  {
    pool_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  Wt::Dbo::SqlConnectionPool& pool() { return *pool_; }

private:
  std::filesystem::path folder_;
  std::unique_ptr<Wt::Dbo::SqlConnectionPool> pool_;
};

// One visitor's session showing the blog at `path`, its first page rendered.
struct BlogVisit {
  BlogVisit(Wt::Dbo::SqlConnectionPool& pool, const std::string& path)
  {
    env.setAppRoot(kAppRoot);
    env.setInternalPath(path);
    app = std::make_unique<Wt::WApplication>(env);
    app->messageResourceBundle().use(kAppRoot + "blog");
    blog = app->root()->addNew<BlogView>("/blog/", pool, "/wt/blog/feed/");
    pageBytes = env.takePage().size();
  }
  ~BlogVisit() { app.reset(); }

  Wt::Test::WTestEnvironment env;
  std::unique_ptr<Wt::WApplication> app;
  BlogView* blog = nullptr;
  std::size_t pageBytes = 0;
};

// Heap bytes in use (resident memory would hide what earlier benchmarks freed and these reuse).
double heapKilobytes()
{
  std::size_t bytes = 0;
  MallocExtension::instance()->GetNumericProperty("generic.current_allocated_bytes", &bytes);
  return static_cast<double>(bytes) / 1024;
}

// A new session's first page at `path` of `database`.
void FirstPage(benchmark::State& state, BenchDatabase& database, const std::string& path)
{
  std::size_t bytes = 0;
  for (auto _ : state) {
    BlogVisit visit(database.pool(), path);
    bytes = visit.pageBytes;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

// The front page shows the ten newest posts whatever the blog holds: its cost must not grow
// with the number of posts (nor of comments on the posts it does not show).
void FrontPage(benchmark::State& state)
{
  BenchDatabase database(static_cast<int>(state.range(0)));
  FirstPage(state, database, "/blog/");
}
BENCHMARK(FrontPage)->ArgName("posts")->Arg(10)->Arg(1000)->Arg(10000)->Unit(
    benchmark::kMillisecond);

// The ten posts of the front page with `state.range(0)` comments in all: the time may grow
// with the page's bytes, not faster.
void FrontPageComments(benchmark::State& state)
{
  BenchDatabase database(kFrontPagePosts, static_cast<int>(state.range(0)) / kFrontPagePosts);
  const auto start = std::chrono::steady_clock::now();
  FirstPage(state, database, "/blog/");
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  state.counters["us_per_kB"] = spent.count() / static_cast<double>(state.iterations()) /
                                (state.counters["page_bytes"] / 1024);
}
BENCHMARK(FrontPageComments)
    ->ArgName("comments")
    ->Arg(0)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

void Archive(benchmark::State& state)
{
  BenchDatabase database(500);
  FirstPage(state, database, "/blog/all");
}
BENCHMARK(Archive)->Unit(benchmark::kMillisecond);

// Saving a reply to a post's root comment and opening the editor of the next one: two events.
void SaveComment(benchmark::State& state)
{
  BenchDatabase database(10);
  BlogVisit visit(database.pool(), "/blog/");
  auto* impl = static_cast<BlogImpl*>(visit.blog->children().at(0));
  auto* items = static_cast<Wt::WContainerWidget*>(impl->widget(2));
  auto* post = static_cast<PostView*>(items->widget(0));
  // A visitor's post is drawn: a click on its link to add a comment, an event of the post,
  // makes its widgets and opens the editor.
  const std::string drawn = visit.env.html(post);
  std::smatch add;
  if (!std::regex_search(drawn, add,
                         std::regex("data-comment=\"(\\d+)\" data-comment-action=\"reply\"")))
    throw std::logic_error("the first post of the front page has no link to add a comment");
  visit.env.emitSignal(post, "act", "[\"" + add[1].str() + "\",\"reply\"]");
  auto* root = static_cast<Wt::WTemplate*>(post->resolveWidget("comments"));
  auto* replies = static_cast<Wt::WContainerWidget*>(root->resolveWidget("children"));
  for (auto _ : state) {
    // The editor stands among the replies, which are drawn by widgets of their own.
    Wt::WTemplate* editor = nullptr;
    for (int i = 0; !editor && i < replies->count(); ++i) {
      auto* reply = dynamic_cast<Wt::WTemplate*>(replies->widget(i));
      if (reply && reply->resolveWidget("area"))
        editor = reply;
    }
    if (!editor)
      throw std::logic_error("the reply editor did not open");
    visit.env.setValue(static_cast<Wt::WTextArea*>(editor->resolveWidget("area")),
                       "A new comment\n\nwith two paragraphs.");
    visit.env.click(editor->resolveWidget("save"));
    visit.env.click(root->resolveWidget("reply"));
  }
}
BENCHMARK(SaveComment)->Unit(benchmark::kMillisecond);

// Heap memory held by each open session that shows the front page of ten posts with
// `state.range(0)` comments in all (and that page's size).
void SessionMemory(benchmark::State& state)
{
  BenchDatabase database(kFrontPagePosts, static_cast<int>(state.range(0)) / kFrontPagePosts);
  constexpr int kSessions = 50;
  double perSession = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<BlogVisit>> visits;
    visits.push_back(std::make_unique<BlogVisit>(database.pool(), "/blog/"));
    const double before = heapKilobytes();
    for (int i = 1; i <= kSessions; ++i)
      visits.push_back(std::make_unique<BlogVisit>(database.pool(), "/blog/"));
    perSession = (heapKilobytes() - before) / kSessions;
    bytes = visits.back()->pageBytes;
  }
  state.counters["kB_per_session"] = perSession;
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(SessionMemory)
    ->ArgName("comments")
    ->Arg(0)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
