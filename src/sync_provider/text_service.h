#pragma once

namespace kemra::shell {
class Dispatcher;
}

namespace kemra::sync_provider {

// "plugin:text|decode": a downloaded body as the native playlist sync reads
// it, so the page's own playlist reader gets the same text for the same bytes.
// Arguments: bodyBase64, contentType (optional). Answer: { text,
// detectedEncoding } where detectedEncoding is null unless the body named no
// charset and was not UTF-8.
void register_text_service(shell::Dispatcher& dispatcher);

}
