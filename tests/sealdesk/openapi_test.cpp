// docs/openapi.json against the server it describes. The server cannot list
// its routes, so the routes are read where they are registered (the
// server.Get/server.Post calls of the API's sources) and matched one to one
// with the document's operations; then every documented operation is sent to
// a running station and its answer checked against the documented statuses,
// media types and schemas, and paths a client might guess are shown to be
// served by nothing.

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "tests/sealdesk/apistation.h"

namespace {

using nlohmann::json;

// A file that cannot be opened gives empty text, which json::parse at 624 rejects by throwing.
std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parsed once, on first use, and shared by every test after that.
const json& openApi() {
    static const json document = json::parse(fileText(SEAL_OPENAPI_DOCUMENT));
    return document;
}

// A "$ref" of the document ("#/components/...") followed; anything else as it is.
const json& resolved(const json& node) {
    // Recursion follows a chain of refs to its end. substr(1) drops the leading '#', so
    // "#/components/schemas/X" becomes the JSON pointer "/components/schemas/X".
    if (!node.contains("$ref")) {
        return node;
    }
    return resolved(openApi().at(json::json_pointer(node["$ref"].get<std::string>().substr(1))));
}

// What of the schema (OpenAPI 3.0's subset that the document uses) the value
// breaks, one line per fault, each naming where.
void schemaFaults(const json& schemaNode, const json& value, const std::string& where, std::vector<std::string>& faults) {
    // Resolved first, so nullable, type and the rest are read from the schema the ref points at.
    const json& schema = resolved(schemaNode);
    // Null is judged before the type: it passes only where nullable is true, and no other part of
    // the schema is checked for it.
    if (value.is_null()) {
        if (!schema.value("nullable", false)) {
            faults.push_back(where + ": null where the schema allows none");
        }
        return;
    }
    // A schema with no type, or one outside these six, matches no non-null value.
    const std::string type = schema.value("type", "");
    const bool typeMatches = type == "object"    ? value.is_object()
                             : type == "array"   ? value.is_array()
                             : type == "string"  ? value.is_string()
                             : type == "integer" ? value.is_number_integer()
                             : type == "number"  ? value.is_number()
                             : type == "boolean" ? value.is_boolean()
                                                 : false;
    if (!typeMatches) {
        faults.push_back(where + ": " + value.dump() + " is not of type '" + type + "'");
        // Stops here so that enum, pattern and members are never read from a value of the wrong
        // kind; get<std::string> would throw on it.
        return;
    }
    if (schema.contains("enum") && std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end()) {
        faults.push_back(where + ": " + value.dump() + " is not among " + schema["enum"].dump());
    }
    // regex_search matches anywhere in the string unless the pattern itself is anchored with ^ and
    // $.
    if (type == "string" && schema.contains("pattern") &&
        !std::regex_search(value.get<std::string>(), std::regex(schema["pattern"].get<std::string>()))) {
        faults.push_back(where + ": " + value.dump() + " does not match " + schema["pattern"].dump());
    }
    // Items are named by index, e.g. "POST /v1/documents 200.items[2]".
    if (type == "array") {
        for (std::size_t i = 0; i < value.size(); ++i) {
            schemaFaults(schema["items"], value[i], where + "[" + std::to_string(i) + "]", faults);
        }
    }
    if (type == "object") {
        for (const auto& required : schema.value("required", json::array())) {
            if (!value.contains(required.get<std::string>())) {
                faults.push_back(where + ": the required member " + required.dump() + " is missing");
            }
        }
        // Unlisted members are faults only when additionalProperties is literally false. Its
        // default, true, or a schema object in its place lets them pass unchecked.
        const json properties = schema.value("properties", json::object());
        for (const auto& [name, member] : value.items()) {
            if (properties.contains(name)) {
                schemaFaults(properties[name], member, where + "." + name, faults);
            } else if (schema.value("additionalProperties", true) == false) {
                faults.push_back(where + ": the member \"" + name + "\" is not in the schema");
            }
        }
    }
}

std::vector<std::string> schemaFaults(const json& schema, const json& value, const std::string& where) {
    std::vector<std::string> faults;
    schemaFaults(schema, value, where, faults);
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

// One documented operation, with the URLs that reach it: each path parameter
// given each value of its enum, or else its example, and each query
// parameter its example.
struct Operation {
    std::string method;  // "GET", "POST"
    std::string path;    // as documented, "/v1/documents/{key}"
    // One URL for each combination of path-parameter values.
    std::vector<std::string> urls;
    json described;  // the operation's object in the document
};

// Example: "/v1/commands/{command}" with enum ["test","z"] gives "/v1/commands/test" and
// "/v1/commands/z". A second path parameter multiplies the list, and every query parameter with an
// example is appended to every URL. A path parameter with neither enum nor example makes at()
// throw.
std::vector<std::string> urlsOf(const std::string& path, const json& parameters) {
    std::vector<std::string> urls{path};
    std::string query;
    for (const auto& parameter : parameters) {
        const json& schema = parameter["schema"];
        if (parameter["in"] == "query" && parameter.contains("example")) {
            query += (query.empty() ? "?" : "&") + parameter["name"].get<std::string>() + "=" +
                     parameter["example"].get<std::string>();
        }
        if (parameter["in"] != "path") {
            continue;
        }
        const std::string placeholder = "{" + parameter["name"].get<std::string>() + "}";
        const json values = schema.contains("enum") ? schema["enum"] : json::array({parameter.at("example")});
        std::vector<std::string> expanded;
        for (const auto& url : urls) {
            for (const auto& value : values) {
                std::string filled = url;
                // The placeholder must be in the URL. Otherwise find returns npos and replace
                // throws out_of_range.
                filled.replace(filled.find(placeholder), placeholder.size(), value.get<std::string>());
                expanded.push_back(filled);
            }
        }
        urls = std::move(expanded);
    }
    for (auto& url : urls) {
        url += query;
    }
    return urls;
}

// Every key under a path item is taken as an HTTP method. It is upper-cased to match the
// "GET"/"POST" that send and the registrations use.
std::vector<Operation> documentedOperations() {
    std::vector<Operation> operations;
    for (const auto& [path, item] : openApi()["paths"].items()) {
        for (const auto& [method, described] : item.items()) {
            std::string upper = method;
            // The cast to unsigned char keeps toupper's argument in range for bytes above 0x7F.
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
            operations.push_back({upper, path, urlsOf(path, described.value("parameters", json::array())), described});
        }
    }
    return operations;
}

// A route as the server registers it: the method and the pattern that
// cpp-httplib matches against the whole decoded path.
struct Registration {
    std::string method;
    std::string pattern;
};

// The regex matches server.Get( or server.Post(, optional whitespace, then either a raw string
// R"(...)" (group 2) or a plain literal (group 3). For example, server.Get(R"(/v1/x/(\d+))", ...
// gives GET and /v1/x/(\d+). A Put or Delete registration, or one written another way, is not
// picked up.
std::vector<Registration> registeredRoutes() {
    static const std::regex kRegistration(R"re(server\.(Get|Post)\(\s*(?:R"\((.*?)\)"|"([^"]*)"))re");
    std::vector<Registration> routes;
    for (const char* source : {SEAL_API_SERVER_SOURCE, SEAL_METRICS_ROUTE_SOURCE}) {
        const std::string text = fileText(source);
        for (auto match = std::sregex_iterator(text.begin(), text.end(), kRegistration); match != std::sregex_iterator();
             ++match) {
            std::string method = (*match)[1];
            std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
            routes.push_back({method, (*match)[2].matched ? (*match)[2].str() : (*match)[3].str()});
        }
    }
    return routes;
}

// The query is cut off first, because the pattern is matched against the whole path with
// regex_match, not searched within it.
bool reaches(const std::string& url, const Registration& route, const std::string& method) {
    return method == route.method && std::regex_match(url.substr(0, url.find('?')), std::regex(route.pattern));
}

// Only media objects carrying an inline "example" are checked. A requestBody's content is read as
// written, while each response goes through resolved. The count at the end keeps an example-free
// document from passing without any check.
TEST(OpenApiDocument, IsOpenApi3AndItsExamplesMatchTheirSchemas) {
    ASSERT_TRUE(openApi()["openapi"].get<std::string>().starts_with("3.0."));
    int examples = 0;
    std::vector<std::string> faults;
    for (const auto& operation : documentedOperations()) {
        const std::string where = operation.method + " " + operation.path;
        auto contents = json::array();
        if (operation.described.contains("requestBody")) {
            contents.push_back({{"where", where + " request"}, {"content", operation.described["requestBody"]["content"]}});
        }
        for (const auto& [status, response] : operation.described["responses"].items()) {
            contents.push_back({{"where", where + " " + status}, {"content", resolved(response).value("content", json::object())}});
        }
        for (const auto& content : contents) {
            for (const auto& [type, media] : content["content"].items()) {
                if (media.contains("example")) {
                    ++examples;
                    const auto found = schemaFaults(media["schema"], media["example"], content["where"].get<std::string>());
                    faults.insert(faults.end(), found.begin(), found.end());
                }
            }
        }
    }
    EXPECT_TRUE(faults.empty()) << joined(faults);
    EXPECT_GT(examples, 0) << "no example was checked";
}

// Both directions are checked: every documented URL is reached by exactly one registered route of
// its method, and every route by some documented URL. Equal counts are also required.
TEST(OpenApiDocument, DocumentsEveryRouteTheServerRegistersAndNoOther) {
    const auto routes = registeredRoutes();
    const auto operations = documentedOperations();
    ASSERT_FALSE(routes.empty()) << "no server.Get/Post registration read from the sources";
    EXPECT_EQ(operations.size(), routes.size()) << "one documented operation per registered route";
    for (const auto& operation : operations) {
        for (const auto& url : operation.urls) {
            // Zero means the URL is served by nothing. Two means two registered patterns overlap
            // on it.
            const auto count = std::count_if(routes.begin(), routes.end(),
                                             [&](const Registration& route) { return reaches(url, route, operation.method); });
            EXPECT_EQ(count, 1) << operation.method << " " << url << " (documented as " << operation.path << ")";
        }
    }
    for (const auto& route : routes) {
        const bool documented = std::any_of(operations.begin(), operations.end(), [&](const Operation& operation) {
            return std::any_of(operation.urls.begin(), operation.urls.end(),
                               [&](const std::string& url) { return reaches(url, route, operation.method); });
        });
        EXPECT_TRUE(documented) << route.method << " " << route.pattern << " is served but not documented";
    }
}

using seal::test::kApiEData;

// ApiStationTest provides client() and the fake ESD esd_ that these tests read.
class OpenApiServerTest : public seal::test::ApiStationTest {
protected:
    // Any method other than GET, POST or PUT is sent as DELETE. With withToken false, the client
    // comes without the token.
    httplib::Result send(const std::string& method, const std::string& url, const std::string& body,
                         httplib::Headers headers = {}, bool withToken = true) const {
        auto http = client(withToken);
        if (method == "GET") {
            return http.Get(url.c_str(), headers);
        }
        if (method == "POST") {
            return http.Post(url.c_str(), headers, body, "application/json");
        }
        if (method == "PUT") {
            return http.Put(url.c_str(), headers, body, "application/json");
        }
        return http.Delete(url.c_str(), headers);
    }

    // The answer is one the operation documents: its status, its media type,
    // and a JSON body that its schema takes.
    static void expectDocumented(const Operation& operation, const std::string& url, const httplib::Result& result) {
        // An ASSERT here returns only from this helper, so the calling test goes on after a
        // failure.
        ASSERT_TRUE(result) << url;
        const std::string status = std::to_string(result->status);
        const json& responses = operation.described["responses"];
        // The status is looked up as an exact key, so a documented range such as "4XX" or
        // "default" would not match it.
        ASSERT_TRUE(responses.contains(status)) << operation.method << " " << url << " answered " << status
                                                << ", which is not documented: " << result->body;
        const json content = resolved(responses[status]).value("content", json::object());
        const std::string type = result->get_header_value("Content-Type");
        // The Content-Type header must equal a documented media key exactly, parameters included.
        ASSERT_TRUE(content.contains(type)) << operation.method << " " << url << " " << status << " answered as " << type;
        // Only JSON answers are parsed and schema-checked. json::parse throws on a body that is
        // not JSON, which fails the test.
        if (type.find("json") != std::string::npos) {
            const auto faults = schemaFaults(content[type]["schema"], json::parse(result->body),
                                             operation.method + " " + url + " " + status);
            EXPECT_TRUE(faults.empty()) << joined(faults);
        }
    }

};

// Throws rather than returning, so a path renamed in the document stops the test with the missing
// operation named.
const Operation& operationOf(const std::vector<Operation>& operations, const std::string& method, const std::string& path) {
    const auto found = std::find_if(operations.begin(), operations.end(),
                                    [&](const Operation& operation) { return operation.method == method && operation.path == path; });
    if (found == operations.end()) {
        throw std::runtime_error(method + " " + path + " is not documented");
    }
    return *found;
}

TEST_F(OpenApiServerTest, EveryDocumentedOperationAnswersAsDocumented) {
    const auto operations = documentedOperations();
    // A document signed with the documented key first, so that the document's
    // URL has an answer, the health an ESD that answered, and the signing
    // answer a check against its schema.
    const Operation& sign = operationOf(operations, "POST", "/v1/documents");
    // The first parameter of POST /v1/documents is taken to be the Idempotency-Key, so this
    // depends on the order of parameters in the document.
    const std::string key = sign.described["parameters"][0]["example"];
    const auto signedDocument = send("POST", "/v1/documents", json{{"text", "INVOICE 1\r\n"}, {"eData", kApiEData}}.dump(),
                                     {{"Idempotency-Key", key}});
    expectDocumented(sign, "/v1/documents", signedDocument);
    ASSERT_EQ(signedDocument->status, 200) << signedDocument->body;
    const auto test = send("POST", "/v1/commands/test", "");
    expectDocumented(operationOf(operations, "POST", "/v1/commands/{command}"), "/v1/commands/test", test);
    EXPECT_EQ(test->status, 200) << test->body;

    for (const auto& operation : operations) {
        for (const auto& url : operation.urls) {
            SCOPED_TRACE(operation.method + " " + url);
            // A POST gets a body that is not JSON: refused with the documented
            // 400 before anything reaches the road.
            const auto result = operation.method == "POST" ? send("POST", url, "{", {{"Idempotency-Key", key + "-bad"}})
                                                           : send(operation.method, url, "");
            expectDocumented(operation, url, result);
            // 404 or 405 would mean a documented URL reaches no handler, even when the document
            // lists such a status.
            EXPECT_NE(result->status, 404);
            EXPECT_NE(result->status, 405);
            if (operation.method == "POST") {
                EXPECT_EQ(result->status, 400) << result->body;
            }
        }
    }
    // Only the first signing reached the ESD; every malformed POST in the loop was refused before
    // signing.
    EXPECT_EQ(esd_->signedDocuments().size(), 1u);
}

// An operation's own "security" replaces the global one, and an empty array there means no token
// is needed. Each request goes out without a token: a secured operation must answer 401, and an
// open one anything else it documents.
TEST_F(OpenApiServerTest, TheTokenIsAskedWhereTheDocumentSaysAndOnlyThere) {
    const json& global = openApi()["security"];
    for (const auto& operation : documentedOperations()) {
        const bool secured = !operation.described.value("security", global).empty();
        for (const auto& url : operation.urls) {
            SCOPED_TRACE(operation.method + " " + url);
            const auto result = send(operation.method, url, "{", {}, false);
            expectDocumented(operation, url, result);
            EXPECT_EQ(result->status == 401, secured) << result->status << " " << result->body;
        }
    }
}

// Wrong methods on real paths, parents of real paths, and other versions are all expected to
// answer 404, not 405.
TEST_F(OpenApiServerTest, PathsTheDocumentLeavesOutAreNotServed) {
    const struct {
        const char* method;
        const char* url;
    } guesses[] = {
        {"GET", "/"},
        {"GET", "/v1"},
        {"GET", "/v1/documents"},
        {"PUT", "/v1/documents/sale-0001"},
        {"DELETE", "/v1/documents/sale-0001"},
        {"POST", "/v1/documents/sale-0001"},
        {"GET", "/v1/commands/test"},
        {"POST", "/v1/commands/y"},
        {"POST", "/v1/commands"},
        {"GET", "/v1/reports"},
        {"GET", "/v1/esds"},
        {"POST", "/v1/status"},
        {"GET", "/v1/metrics"},
        {"GET", "/health"},
        {"GET", "/v2/status"},
    };
    for (const auto& guess : guesses) {
        // send covers PUT and DELETE too, so each guess goes out with its own method and an empty
        // JSON object as body.
        const auto result = send(guess.method, guess.url, "{}");
        ASSERT_TRUE(result) << guess.method << " " << guess.url;
        EXPECT_EQ(result->status, 404) << guess.method << " " << guess.url << ": " << result->body;
    }
}

}  // namespace
