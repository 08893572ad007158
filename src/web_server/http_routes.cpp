/*
 * Answers plain HTTP requests with the companion page or a refusal. route_request() chooses by
 * path first and by method second, so a known path with a wrong method gets 405 and an Allow
 * header, while an unknown path gets 404 whatever the method. Both response builders call
 * prepare_payload() once the body is set, since it derives Content-Length from the body.
 */
#include "web_server/http_routes.h"

#include "web_server/upgrade_guard.h"

namespace kemra::web_server {

namespace {

Response page_response(const Request& request)
{
    Response response { http::status::ok, request.version() };
    response.set(http::field::content_type, "text/html; charset=utf-8");
    response.set(http::field::cache_control, "no-cache, no-store, must-revalidate");
    response.set(http::field::pragma, "no-cache");
    response.set(http::field::expires, "0");
    // The page's address carries the pairing token; logos it loads from other
    // hosts must not learn it.
    response.set("Referrer-Policy", "no-referrer");
    response.body() = std::string(companion_page());
    response.prepare_payload();
    if (request.method() == http::verb::head)
        response.body().clear(); // Content-Length still tells the page's size
    return response;
}

}

// The body is the status in words, such as "404 Not Found".
Response refusal(const Request& request, http::status status)
{
    Response response { status, request.version() };
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.body() = std::to_string(static_cast<unsigned>(status)) + " " + std::string(http::obsolete_reason(status));
    response.prepare_payload();
    return response;
}

Response route_request(const Request& request)
{
    auto path = target_path(request.target());
    bool get = request.method() == http::verb::get || request.method() == http::verb::head;
    if (path == "/" || path == "/remote") {
        if (get)
            return page_response(request);
        auto response = refusal(request, http::status::method_not_allowed);
        response.set(http::field::allow, "GET, HEAD");
        return response;
    }
    if (path == SOCKET_PATH) {
        if (request.method() != http::verb::get) {
            auto response = refusal(request, http::status::method_not_allowed);
            response.set(http::field::allow, "GET");
            return response;
        }
        // A GET that gets here is answered with 426 even if it asks for the upgrade, so a
        // WebSocket handshake has to be handled before route_request() is called.
        auto response = refusal(request, http::status::upgrade_required);
        response.set(http::field::connection, "Upgrade");
        response.set(http::field::upgrade, "websocket");
        return response;
    }
    return refusal(request, http::status::not_found);
}

}
