// Runs the field's reference decoder over a fixture file of "label<TAB>text" lines (the text with
// "\r", "\n" and "\\" escaped) and prints one JSON line per text with the fields the differential
// test compares: whether it decoded, the position, altitude, airports, temperature, flight, the
// times of out, off, on, in and arrival, the checksum it verified and an ATIS request's code.
//
// Usage: node decode.mjs <fixture file>
import { readFileSync } from 'fs';
import { createRequire } from 'module';

const require = createRequire(import.meta.url);
const { MessageDecoder } = require('@airframes/acars-decoder');

const unescape = (s) => s.replace(/\\(r|n|\\)/g, (_, c) => (c === 'r' ? '\r' : c === 'n' ? '\n' : '\\'));
const decoder = new MessageDecoder();
for (const line of readFileSync(process.argv[2], 'latin1').split('\n')) {
  if (line === '' || line.startsWith('#')) {
    continue;
  }
  const tab = line.indexOf('\t');
  const label = line.slice(0, tab);
  const text = unescape(line.slice(tab + 1));
  let result;
  try {
    result = decoder.decode({ label, text });
  } catch (e) {
    console.log(JSON.stringify({ decoded: false, error: String(e) }));
    continue;
  }
  const raw = result.raw || {};
  const out = { decoded: !!result.decoded, level: result.decoder ? result.decoder.decodeLevel : '' };
  if (raw.position && Number.isFinite(raw.position.latitude) && Number.isFinite(raw.position.longitude)) {
    out.latitude = raw.position.latitude;
    out.longitude = raw.position.longitude;
  }
  for (const [from, to] of [
    ['altitude', 'altitude'],
    ['departure_icao', 'origin'],
    ['arrival_icao', 'destination'],
    ['outside_air_temperature', 'temperature'],
    ['flight_number', 'flight'],
    ['checksum', 'checksum'],
    ['out_time', 'out'],
    ['off_time', 'off'],
    ['on_time', 'on'],
    ['in_time', 'in'],
    ['eta_time', 'eta'],
    ['atis_code', 'atis_code'],
  ]) {
    if (raw[from] !== undefined && raw[from] !== null && !Number.isNaN(raw[from])) {
      out[to] = raw[from];
    }
  }
  console.log(JSON.stringify(out));
}
