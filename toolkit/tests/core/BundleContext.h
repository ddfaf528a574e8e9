#pragma once

// Test support: a localization context backed by a bundle, as an application provides one, and
// a temporary folder for bundle files.

#include "core/Localization.h"

#include <Wt/WLocale.h>
#include <Wt/WMessageResourceBundle.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class BundleContext : public Wt::detail::LocalizationContext {
public:
  BundleContext(const Wt::WMessageResourceBundle& bundle, const Wt::WLocale& locale)
      : bundle_(bundle), locale_(locale)
  {
  }

  std::optional<std::string> resolve(const std::string& key) const override
  {
    return bundle_.resolveKey(locale_, key);
  }
  const Wt::WLocale& locale() const override { return locale_; }

private:
  const Wt::WMessageResourceBundle& bundle_;
  Wt::WLocale locale_;
};

/// A fresh folder under the system's temporary folder, removed with its contents at the end.
/// Each one has a new name, so the process-wide bundle cache never sees one path twice.
class TemporaryFolder {
public:
  TemporaryFolder()
  {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("wt-core-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path_); }

  std::string path(const std::string& name) const { return (path_ / name).string(); }

  void write(const std::string& name, const std::string& content) const
  {
    std::ofstream(path(name), std::ios::binary) << content;
  }

private:
  std::filesystem::path path_;
};

inline std::string messages(const std::string& body)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<messages>\n" + body + "</messages>\n";
}
