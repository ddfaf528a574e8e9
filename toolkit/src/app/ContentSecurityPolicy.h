#pragma once

// The Content-Security-Policy of an application's pages.

#include <string>

namespace Wt::detail {

/// The policy sent with a page whose inline boot script carries `nonce`:
///   - scripts only from the site itself, plus inline scripts with the nonce (the boot call, and
///     the update scripts the runtime runs as elements carrying it); no 'unsafe-inline', no
///     'unsafe-eval', so a script in a post body or an event-handler attribute never runs;
///     'wasm-unsafe-eval' lets the WebAssembly demonstration compile its module;
///   - style sheets from the site, and inline styles ('unsafe-inline'): widgets render their
///     geometry and visibility as style attributes, and post bodies hold them;
///   - images from the site, data: and any https address (posts show pictures from elsewhere);
///   - everything else (fetch, WebSocket, fonts, media, frames) from the site only; no plugins;
///     `<base>` and form targets only the site; framed only by the site's own pages.
/// When the configuration property `google_api_key` is set, the map vendor's hosts (the origin
/// of `google_api_url` and the vendor's tile, style and font hosts) are added where the map needs
/// them: the pages of a session all live under the first page's policy, so every page allows
/// what any page of the site may load later. The result is one header line. Thread-safe.
std::string contentSecurityPolicy(const std::string& nonce);

/// `scheme://host[:port]` of an absolute http(s) URL, or empty when `url` is not one or holds
/// characters a policy source may not.
std::string sourceOfUrl(const std::string& url);

} // namespace Wt::detail
