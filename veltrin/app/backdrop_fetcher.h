#pragma once

// The page backdrop's web pictures come over one of the application's own
// HTTP clients (its proxy and certificate rules), their bodies capped at
// the backdrop's byte limit while they stream; a failure is logged without
// the address's user information and shows no picture.

#include "veltrin/glass/page_backdrop.h"
#include "veltrin/http/http_client.h"

namespace veltrin {

// `client` must outlive every fetch.
glass::PageBackdrop::Fetcher backdropFetcher(http::HttpClient &client);

// Installs the fetcher over the application's default client.
void installBackdropFetcher();

} // namespace veltrin
