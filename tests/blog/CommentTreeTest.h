#pragma once

#include "BlogTestSite.h"

#include "blog/view/CommentView.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WDateTime.h>

#include <gtest/gtest.h>

#include <vector>

// The fixture of the comment tests: a blog with one post, "Talk", by `writer`, and the users
// whose rights on its comments differ.
class CommentTreeTest : public ::testing::Test {
protected:
  // A time on the day every comment of these tests is written.
  static Wt::WDateTime at(int hour, int minute)
  {
    return Wt::WDateTime(Wt::WDate(2018, 3, 5), Wt::WTime(hour, minute));
  }

  BlogTestSite site;
  const long long writer = site.addUser("writer");
  const long long commenter = site.addUser("commenter");
  const long long chief = site.addUser("chief", User::Admin);
  const long long stranger = site.addUser("stranger");
  const long long post = site.addPost(writer, "Talk", at(9, 0));

  // Who may edit and who may delete a comment by `commenter` on the post.
  struct Viewer {
    const char* who;
    long long viewer; // -1 for a visitor
    bool edit;
    bool remove;
  };
  std::vector<Viewer> viewers() const
  {
    return {
        {"visitor", -1, false, false},          {"comment author", commenter, true, true},
        {"post author", writer, false, true},   {"administrator", chief, true, false},
        {"other user", stranger, false, false},
    };
  }

  // The post's comments, as its full form shows them, sent to the page.
  CommentView* showTree()
  {
    Wt::Dbo::Transaction transaction(site.session());
    auto* view = site.app().root()->addNew<CommentView>(
        site.session(), site.session().load<Post>(post)->threadRoot());
    transaction.commit();
    site.env().renderPage();
    return view;
  }
};
