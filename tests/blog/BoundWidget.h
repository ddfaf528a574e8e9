/*
 * Fetches a template's bound widget by name as type W: null if unbound, null plus a test failure
 * if mistyped.
 */
#ifndef BLOG_TESTS_BOUND_WIDGET_H
#define BLOG_TESTS_BOUND_WIDGET_H

#include <Wt/WTemplate.h>

#include <gtest/gtest.h>

template <class W> W* boundWidget(Wt::WTemplate* bound, const std::string& name)
{
  Wt::WWidget* widget = bound->resolveWidget(name);
  if (!widget)
    return nullptr;
  W* typed = dynamic_cast<W*>(widget);
  EXPECT_NE(typed, nullptr) << name << " has another type";
  return typed;
}

#endif
