// The message bundles under approot/: each file parses, English and Thai carry the same keys
// with the same variables and arguments, and every template offers exactly the variables the
// views bind and the elements the page scripts address.
#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ORVANTA_SOURCE_DIR is a macro that the build has to define as a path; every bundle is looked up
// below it.
const std::filesystem::path approot = std::filesystem::path(ORVANTA_SOURCE_DIR) / "approot";
// A name added here joins the parse, language and reference tests. The tables
// messagesUsedByTheCode and addressedElements name their bundles themselves and must be extended
// separately.
const std::vector<std::string> bundles = {"orvanta", "blog", "simplechat"};
// The empty suffix selects English, so "blog" gives blog.xml and blog_th.xml. The key-for-key test
// spells out its two suffixes itself, so a third entry here would not be compared with English
// there.
const std::vector<std::string> languageSuffixes = {"", "_th"};

// One bundle file, parsed: its messages by key.
class BundleFile {
public:
  // Throws for an unreadable file, a wrong root and a bad id alike, so an existing BundleFile has
  // a messages root and unique, non-empty keys. It may still hold no messages at all.
  explicit BundleFile(const std::filesystem::path& path)
  {
    // The extra flag keeps text nodes made only of white space, which the default drops. Without
    // it text() would lose the space between two neighbouring elements.
    const pugi::xml_parse_result result =
        document_.load_file(path.c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result)
      throw std::runtime_error(path.string() + ": " + result.description() + " at byte " +
                               std::to_string(result.offset));
    // A null node has an empty name, so a document without a root element also ends in the throw
    // below.
    const pugi::xml_node root = document_.document_element();
    if (std::string(root.name()) != "messages")
      throw std::runtime_error(path.string() + ": the root element is not <messages>");
    for (const pugi::xml_node message : root.children("message")) {
      // A missing id attribute reads as an empty string, so missing and empty ids fail the same
      // check. For a repeated id, emplace leaves the first message in place and reports false.
      const std::string id = message.attribute("id").value();
      if (id.empty() || !messages_.emplace(id, message).second)
        throw std::runtime_error(path.string() + ": empty or repeated message id '" + id + "'");
    }
  }

  std::set<std::string> keys() const
  {
    std::set<std::string> result;
    for (const auto& [key, node] : messages_)
      result.insert(key);
    return result;
  }

  bool has(const std::string& key) const { return messages_.count(key) == 1; }

  // Throws std::out_of_range for an unknown key, so callers test has() first or let the exception
  // fail the test. The node is a handle into this object's document and must not outlive it.
  pugi::xml_node message(const std::string& key) const { return messages_.at(key); }

  // The message's content as the toolkit keeps it: the inner XML.
  std::string text(const std::string& key) const
  {
    // Prints the children and not the message element itself. Raw format adds no indentation or
    // line breaks. That matters for conditions: the parser splits one into the text "${", an
    // element and the text "}", and only printing them back to back restores the form
    // placeholdersOf looks for.
    std::ostringstream out;
    for (const pugi::xml_node child : message(key).children())
      child.print(out, "", pugi::format_raw);
    return out.str();
  }

private:
  // Owns the tree that the nodes in messages_ point into, so the two must stay together for the
  // object's whole life.
  pugi::xml_document document_;
  std::map<std::string, pugi::xml_node> messages_;
};

std::filesystem::path bundlePath(const std::string& bundle, const std::string& suffix)
{
  return approot / (bundle + suffix + ".xml");
}

// What a message's placeholders refer to, split by kind.
struct Placeholders {
  // Sets ignore order and repetition, so a translation may move a placeholder or use it twice and
  // still match.
  std::set<std::string> variables;    // ${name}
  std::set<std::string> translations; // ${tr:key}
  // Names keep their angle brackets, so the opening and the closing form are two separate entries.
  std::set<std::string> conditions;   // ${<name>} ... ${</name>}
  std::set<std::string> arguments;    // {1}, {2}, ...
};

// Works on the inner XML from BundleFile::text() in two passes, one for the dollar forms and one
// for numbered arguments.
Placeholders placeholdersOf(const std::string& text)
{
  Placeholders result;
  // A name runs up to the first closing brace. The expression is static because compiling it for
  // every message would be slow.
  static const std::regex variable(R"(\$\{([^}]*)\})");
  for (std::sregex_iterator i(text.begin(), text.end(), variable), end; i != end; ++i) {
    const std::string name = (*i)[1];
    // rfind with position 0 matches at the start only, which makes it a prefix test. "tr:login" is
    // stored as the translation "login", while "login-link" falls through to the variables.
    if (name.rfind("tr:", 0) == 0)
      result.translations.insert(name.substr(3));
    else if (name.rfind("<", 0) == 0)
      result.conditions.insert(name);
    else
      result.variables.insert(name);
  }
  // Only digits may stand between the braces, so a style rule or script block in a template is not
  // taken for an argument. The pattern does not look for a dollar sign, so "${1}" would count both
  // as a variable and as an argument.
  static const std::regex argument(R"(\{([0-9]+)\})");
  for (std::sregex_iterator i(text.begin(), text.end(), argument), end; i != end; ++i)
    result.arguments.insert((*i)[1]);
  return result;
}

// Turns a set into text so that a failed EXPECT_EQ prints both lists in full. The set is sorted,
// so equal sets give equal strings: "a" and "b" give "{a, b}", an empty set gives "{}".
std::string joined(const std::set<std::string>& names)
{
  std::string result;
  for (const std::string& name : names)
    result += (result.empty() ? "" : ", ") + name;
  return "{" + result + "}";
}

// The difference depends on the order of the arguments: English without Thai lists what Thai
// lacks, and the reverse call lists what English lacks.
std::set<std::string> without(const std::set<std::string>& names, const std::set<std::string>& removed)
{
  std::set<std::string> result;
  for (const std::string& name : names)
    if (removed.count(name) == 0)
      result.insert(name);
  return result;
}

TEST(MessageBundles, EveryFileParsesAndHoldsMessages)
{
  for (const std::string& bundle : bundles)
    for (const std::string& suffix : languageSuffixes) {
      SCOPED_TRACE(bundlePath(bundle, suffix).string());
      // Catching inside the loop turns a broken file into one failure and lets the remaining files
      // be checked. The other tests let the exception end them.
      try {
        EXPECT_FALSE(BundleFile(bundlePath(bundle, suffix)).keys().empty());
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
}

TEST(MessageBundles, ThaiMatchesEnglishKeyForKey)
{
  for (const std::string& bundle : bundles) {
    SCOPED_TRACE(bundle);
    const BundleFile english(bundlePath(bundle, ""));
    const BundleFile thai(bundlePath(bundle, "_th"));
    // Comparing with "{}" rather than testing for emptiness makes the failure message name the
    // missing keys.
    EXPECT_EQ("{}", joined(without(english.keys(), thai.keys()))) << "keys missing in Thai";
    EXPECT_EQ("{}", joined(without(thai.keys(), english.keys()))) << "keys missing in English";
    for (const std::string& key : english.keys()) {
      // The key has already been reported above, and text() would throw for it and end the test
      // before the other keys were compared.
      if (!thai.has(key))
        continue;
      // Only the placeholders are compared, never the wording. If English has "${user}" and Thai
      // "${usr}", the lines below report "{user}" against "{usr}" with the key.
      const Placeholders en = placeholdersOf(english.text(key));
      const Placeholders th = placeholdersOf(thai.text(key));
      EXPECT_EQ(joined(en.variables), joined(th.variables)) << key;
      EXPECT_EQ(joined(en.translations), joined(th.translations)) << key;
      EXPECT_EQ(joined(en.conditions), joined(th.conditions)) << key;
      EXPECT_EQ(joined(en.arguments), joined(th.arguments)) << key;
    }
  }
}

TEST(MessageBundles, TranslationReferencesNameKeysOfTheSameBundle)
{
  for (const std::string& bundle : bundles)
    for (const std::string& suffix : languageSuffixes) {
      const BundleFile file(bundlePath(bundle, suffix));
      // The inner loop runs over a member of a temporary Placeholders. Binding the range to that
      // member keeps the whole temporary alive until the loop ends. A target found only in another
      // bundle counts as a failure.
      for (const std::string& key : file.keys())
        for (const std::string& target : placeholdersOf(file.text(key)).translations)
          EXPECT_TRUE(file.has(target))
              << bundlePath(bundle, suffix).string() << ": " << key << " refers to " << target;
    }
}

struct Message {
  // Base name as in bundles, without language suffix or extension; bundlePath adds both.
  std::string bundle;
  std::string key;
  std::set<std::string> variables; // exactly the ${...} the view binds for this message
  // The default lets entries leave the arguments out, which then means that the message must have
  // none.
  std::set<std::string> arguments = {};
};

// Every key the code asks for, with the variables it binds; a label has none.
const std::vector<Message> messagesUsedByTheCode = {
    {"orvanta", "overview", {}},
    {"orvanta", "blog", {}},
    {"orvanta", "expertise", {}},
    {"orvanta", "contact", {}},
    {"orvanta", "template", {"logo", "menu", "languages", "contents"}},
    {"orvanta", "home.overview", {}},
    {"orvanta", "home.expertise", {"matlab", "ocean"}},
    {"orvanta", "home.contact", {"map"}},
    {"orvanta", "blogViewContainer", {"blogview"}},
    {"blog", "comment-deleted", {}},
    {"blog", "blog-login-status",
     {"login", "login-link", "register-link", "feed-url", "archive-link", "profile-link",
      "userlist-link", "author-panel-link"}},
    {"blog", "login", {}},
    {"blog", "logout", {}},
    {"blog", "archive", {}},
    {"blog", "archive-title", {}},
    {"blog", "profile", {}},
    {"blog", "edit-users", {}},
    {"blog", "author-post", {}},
    {"blog", "blog-author-panel",
     {"user", "unpublished-count", "published-count", "new-post", "unpublished-posts"}},
    {"blog", "new-post", {}},
    {"blog", "blog-no-author", {}, {"1"}},
    {"blog", "blog-no-post", {}},
    {"blog", "blog-mustlogin", {}},
    {"blog", "blog-mustbeadministrator", {}},
    {"blog", "blog-invaliduser", {}},
    {"blog", "blog-post-brief",
     {"title", "date", "brief", "read-more", "comment-count", "author", "publish", "edit",
      "delete"}},
    {"blog", "blog-post",
     {"title", "date", "brief+body", "comment-count", "comments", "anchor", "author", "publish",
      "edit", "delete"}},
    {"blog", "blog-post-edit",
     {"title-edit", "brief-edit", "body-edit", "save", "cancel", "author"}},
    {"blog", "blog-read-more", {}},
    {"blog", "save", {}},
    {"blog", "cancel", {}},
    {"blog", "publish", {}},
    {"blog", "retract", {}},
    {"blog", "edit", {}},
    {"blog", "delete", {}},
    {"blog", "delete-post-question", {}},
    {"blog", "delete-comment-question", {}},
    {"blog", "delete-confirm", {}},
    {"blog", "delete-keep", {}},
    // The root comment has no text, author or date of its own; it places only its reply link
    // ("comment-add") and the replies.
    {"blog", "blog-root-comment", {"reply", "children", "collapse-expand"}},
    {"blog", "blog-comment",
     {"author", "date", "contents", "reply", "edit", "delete", "children", "collapse-expand"}},
    {"blog", "blog-edit-comment", {"area", "save", "cancel", "failure"}},
    {"blog", "comment-add", {}},
    {"blog", "comment-reply", {}},
    {"blog", "comment-edit", {}},
    {"blog", "comment-delete", {}},
    {"blog", "edit-users-list", {"limit-edit", "limit-button", "user-list"}},
    {"blog", "go-limit", {}},
    {"blog", "no-users-found", {}},
    {"blog", "edit-user", {"username", "role-button"}},
    {"blog", "demote-admin", {}},
    {"blog", "promote-user", {}},
    {"blog", "blog-login",
     {"user-name", "user-name-info", "password", "password-info", "remember-me", "login",
      "lost-password", "register", "oauth", "status"}},
    {"simplechat", "join-msg.template", {"name"}},
};

// The comparison is exact in both directions: a placeholder the table lacks fails just as a listed
// variable the template lacks. Translations and conditions are not compared here.
TEST(MessageBundles, EveryMessageTheCodeUsesOffersItsVariables)
{
  for (const std::string& suffix : languageSuffixes)
    for (const Message& expected : messagesUsedByTheCode) {
      SCOPED_TRACE(bundlePath(expected.bundle, suffix).string() + ": " + expected.key);
      const BundleFile file(bundlePath(expected.bundle, suffix));
      // ASSERT leaves the test function, so the first missing key ends the run for all later
      // entries. Differences in variables or arguments are only recorded, and the loop goes on.
      ASSERT_TRUE(file.has(expected.key));
      const Placeholders found = placeholdersOf(file.text(expected.key));
      EXPECT_EQ(joined(expected.variables), joined(found.variables));
      EXPECT_EQ(joined(expected.arguments), joined(found.arguments));
    }
}

// The paths pad both the class attribute and the wanted name with spaces to match whole words: '
// navbar ' is found in "navbar navbar-default" but not in "navbar-toggle". The index [3] in the
// carousel path demands a third slide, with a caption inside it.
struct AddressedElement {
  std::string bundle;
  std::string key;
  std::string xpath; // relative to the <message> element
};

// Elements that the page's scripts, Bootstrap's plug-ins and the embedded chat look for.
const std::vector<AddressedElement> addressedElements = {
    {"orvanta", "template", ".//*[contains(concat(' ', @class, ' '), ' navbar ')]"},
    {"orvanta", "template",
     ".//*[contains(concat(' ', @class, ' '), ' collapse ') and "
     "contains(concat(' ', @class, ' '), ' navbar-collapse ')]"},
    {"orvanta", "template",
     ".//button[@data-toggle='collapse' and @data-target='.navbar-collapse']"},
    {"orvanta", "home.overview",
     ".//div[@id='myCarousel' and @data-ride='carousel' and "
     "contains(concat(' ', @class, ' '), ' carousel ')]"},
    {"orvanta", "home.overview", ".//*[@id='myCarousel']//ol[@class='carousel-indicators']/li"},
    {"orvanta", "home.overview",
     ".//*[@id='myCarousel']//div[@class='carousel-inner']"
     "/div[contains(concat(' ', @class, ' '), ' item ')][3]//*[@class='carousel-caption']"},
    {"orvanta", "blogViewContainer", ".//div[@id='chat']"},
    // The blog tells a deleted comment by this element.
    {"blog", "comment-deleted", ".//span[@class='comment-deleted']"},
};

TEST(MessageBundles, PagesHoldTheElementsTheirScriptsAddress)
{
  for (const std::string& suffix : languageSuffixes)
    for (const AddressedElement& element : addressedElements) {
      SCOPED_TRACE(bundlePath(element.bundle, suffix).string() + ": " + element.key);
      const BundleFile file(bundlePath(element.bundle, suffix));
      // An XPath result converts to false when nothing matches. The leading dot in the paths keeps
      // the search inside this message; without it an element of another message in the file would
      // do.
      EXPECT_TRUE(file.message(element.key).select_node(element.xpath.c_str())) << element.xpath;
    }
}

} // namespace
