/*
 * Wraps `BlogImpl` as a composite widget and passes base path changes on to it.
 */
#include "BlogView.h"

#include "BlogImpl.h"

#include <memory>

BlogView::BlogView(const std::string& basePath, Wt::Dbo::SqlConnectionPool& pool,
                   const std::string& rssFeedUrl)
{
  impl_ = setImplementation(std::make_unique<BlogImpl>(basePath, pool, rssFeedUrl, this));
}

BlogView::~BlogView() = default;

void BlogView::setInternalBasePath(const std::string& basePath)
{
  impl_->setBasePath(basePath);
  // Must come second, as routing uses the new base path.
  impl_->refresh();
}
