#pragma once
// The handling of one decoded text from the card, the same for every host of the station: the
// clock is read once, the message core parses the text once into a record and hands it to the
// outputs of the context (count, fields, aircraft list, store, log, published items), an accepted
// record goes on to the JSON feed with the same reception time (and the second decoding stage's
// record as its "decoded" object).

#include "acars/acars_context.h"
#include "acars/message_processor.h"

#include <QByteArray>
#include <QString>

namespace feed {
class FeedPublisher;
}

namespace station {

class CardTextHandler {
public:
    // `outputs` names the host's outputs; its clock is the one read once for each text. `feed`
    // may be null (no feed).
    explicit CardTextHandler(const acars::AcarsContext& outputs, feed::FeedPublisher* feed = nullptr);

    void setFeed(feed::FeedPublisher* feed) { m_feed = feed; }

    // Handles `Text` as the control's OnCardDataText raised it (its buffer shared by the record and
    // every output that keeps the message's content). Returns the record.
    acars::MessageRecord handle(const QString& Channel, bool Error, const acars::SharedText& Text);

private:
    acars::AcarsContext m_outputs;
    feed::FeedPublisher* m_feed;
};

} // namespace station
