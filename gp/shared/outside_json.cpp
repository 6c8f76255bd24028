/*
 * Parses JSON text under two limits. The length is checked before any parsing, and the depth is
 * counted while the library's own builder assembles the value, so nesting past the limit stops at
 * once. The QByteArray forms view the same bytes without copying them, and the forms without
 * exceptions turn a failure into a discarded value.
 */
#include "outside_json.h"

#include <stdexcept>

namespace zoza {

namespace {

// Builds the value as the library's own parser does, and stops at the first
// array or object that would lie deeper than the limit.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<zoza::Json>
{
    using Builder = nlohmann::detail::json_sax_dom_parser<zoza::Json>;

  public:
    // With true the builder throws its parse error; the result of sax_parse is ignored below, so
    // malformed text would otherwise go unnoticed.
    explicit DepthLimitedBuilder(zoza::Json& result) : Builder(result, true) {}

    bool start_object(std::size_t size)
    {
        enter();
        return Builder::start_object(size);
    }
    bool end_object()
    {
        --depth;
        return Builder::end_object();
    }
    bool start_array(std::size_t size)
    {
        enter();
        return Builder::start_array(size);
    }
    bool end_array()
    {
        --depth;
        return Builder::end_array();
    }

  private:
    void enter()
    {
        // Level 256 passes and level 257 throws before its container is created. Closing one gives
        // the level back, so siblings do not add up.
        if (++depth > maxOutsideJsonDepth)
            throw std::runtime_error("The data nests too deeply to read.");
    }

    int depth = 0;
};

} // namespace

zoza::Json parseOutsideJson(std::string_view text, std::size_t maxBytes)
{
    if (text.size() > maxBytes)
        throw std::runtime_error("The data is too large to read.");
    zoza::Json result;
    DepthLimitedBuilder builder(result);
    zoza::Json::sax_parse(text.begin(), text.end(), &builder);
    return result;
}

zoza::Json parseOutsideJson(const QByteArray& text, std::size_t maxBytes)
{
    return parseOutsideJson(std::string_view(text.constData(), std::size_t(text.size())), maxBytes);
}

zoza::Json parseOutsideJsonOrDiscarded(std::string_view text, std::size_t maxBytes) noexcept
{
    try {
        return parseOutsideJson(text, maxBytes);
    } catch (const std::exception&) {
        return zoza::Json(zoza::Json::value_t::discarded);
    }
}

zoza::Json parseOutsideJsonOrDiscarded(const QByteArray& text, std::size_t maxBytes) noexcept
{
    return parseOutsideJsonOrDiscarded(std::string_view(text.constData(), std::size_t(text.size())), maxBytes);
}

} // namespace zoza
