#include "station/card_text_handler.h"

#include "acars/null_outputs.h"
#include "feed/feed_publisher.h"

#include <string_view>

namespace station {

CardTextHandler::CardTextHandler(const acars::AcarsContext& outputs, feed::FeedPublisher* feed)
    : m_outputs(outputs), m_feed(feed) {}

acars::MessageRecord CardTextHandler::handle(const QString& Channel, bool Error,
                                             const acars::SharedText& Text) {
    // One reading of the clock stamps the message for every output.
    acars::FixedClock clock(m_outputs.clock.nowUtc());
    acars::AcarsContext context{m_outputs.tables, m_outputs.state,     m_outputs.view,
                                m_outputs.panes,  m_outputs.statusBar, m_outputs.planes,
                                m_outputs.log,    m_outputs.store,     clock};
    acars::MessageRecord record = acars::HandleSharedCardText(context, Text);
    if (record.accepted() && m_feed != nullptr) {
        // The feed renders the record the message core already built: nothing is decoded again.
        m_feed->publish(feed::FeedInput{record.message, Channel, Error, record.time, {}, record.decoded()});
    }
    return record;
}

} // namespace station
