#!/usr/bin/env python3
"""Writes the seed corpus of the card control's fuzz target into corpus/ (next to this script).

Each seed is one mode byte and a payload (see fuzz_receive_path.cpp): server byte streams of
frames for the session, and XML documents for the reply handler."""
import os
import struct

MARKER = 0x27832734
MSG_HELLO, MSG_SERVER_INFO, MSG_PROTOCOL_ERROR, MSG_XML = 0x00100000, 0x00100001, 0x00100003, 0x03000000


def frame(seq, payload, final=1, length=None):
    n = len(payload) if length is None else length
    return struct.pack("<iiii", MARKER, seq, n, final) + payload


def message(code, body=b""):
    return struct.pack("<i", code) + body


def field(text):
    return struct.pack("<i", len(text)) + text


def xml(text):
    return message(MSG_XML, text)


SERVER_INFO = message(MSG_SERVER_INFO, struct.pack("<i4Bi", 7, 2, 1, 1, 0, 99) + field(b"2024-03-01") +
                      field(b"12:00") + field(b"2.1") + field(b"PCI"))
CARDS = (b'<?xml version="1.0"?><Message><Information><Cards>'
         b'<Card number="1" name="A" device="pci0" serial-nr="S1" status="ready" connections="0" remote-access="yes"/>'
         b'<Card number="2" status="no-card"/></Cards></Information></Message>')
INDICATORS = b'<Message><Information><Indicators status="sync" level="40" bargraph="####"/></Information></Message>'
PARAMS = (b'<Message><ParameterList><Parameter name="input" value="inp2"/><Parameter name="speed" value="2400"/>'
          b'<Parameter name="agc" value="on"/><Parameter name="center" value="1800"/>'
          b'<Parameter name="passband-bandwidth" value="3000"/></ParameterList></Message>')
TEXT = (b'<Message><Data><Text channel="1" error-indication="no"><Translated alphabet="acars">'
        b'~cr;~lf;2.D-ABCD~#x7F;H1#M1BPOS~#x41;~#x9;END~cr;~lf;</Translated><Raw>RAW~cr;</Raw></Text>'
        b'<Binary encoding="base16" bit-count="16">BEEF</Binary></Data></Message>')
META = b'<Message><Information><Metadata info="code-list"/><Metadata info="code"/></Information></Message>'
ERROR = b'<Message><Error>unknown request\n</Error></Message>'
# Two texts with bytes above 127, the larger one raw.
TEXTS = (b'<Message><Data><Text channel="1" error-indication="no"><Translated alphabet="acars">caf\xe9</Translated>'
         b'<Raw>\xa0\x85\xff' + b"R" * 200 + b'</Raw></Text><Text channel="2" error-indication="yes">'
         b'<Translated alphabet="\xe9">\x80~#x41;</Translated><Raw>r</Raw></Text></Data></Message>')

SEEDS = {
    "stream_handshake_text": b"\x00" + frame(1, message(MSG_HELLO)) + frame(2, SERVER_INFO) + frame(5, xml(TEXT)),
    "stream_split_7": b"\x07" + frame(4, xml(INDICATORS)) + frame(-1, b"") + frame(6, xml(PARAMS)),
    "stream_pieces": b"\x00" + frame(7, xml(TEXT)[:40], final=0, length=40) + frame(8, xml(TEXT)[40:]),
    "stream_corrupt_then_good": b"\x03" + b"junk" + struct.pack("<iiii", MARKER, 9, -5, 1) + frame(10, xml(META)),
    "stream_errors_and_quit": b"\x00" + frame(11, message(MSG_PROTOCOL_ERROR, b"\x01\x00\x00\x00bad")) +
                              frame(12, xml(ERROR)) + frame(13, xml(b"<Message><Data>")) + frame(-2, b""),
    "stream_truncated_info": b"\x00" + frame(14, SERVER_INFO[:20]) + frame(15, b"\x01") + frame(16, xml(CARDS)),
    "xml_cards": b"\x80" + CARDS,
    "xml_params": b"\x80" + PARAMS,
    "xml_text": b"\x80" + TEXT,
    "xml_meta": b"\x80" + META,
    # A name just past the full reader's limit of 4,096 characters, beside a decoded text.
    "xml_long_name": b"\x80<Message><Data><" + b"n" * 4097 + b"/>" + TEXT[len(b"<Message><Data>"):],
    "message_texts": b"\x80" + xml(TEXTS),
    "xml_dtd": b'\x80<!DOCTYPE m [<!ENTITY e "<Error>x</Error>">]><m>&e;<![CDATA[</a>]]></m>',
}

if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
