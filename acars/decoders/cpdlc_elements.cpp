// The FANS-1/A message elements (RTCA DO-258A): for each element number its parameters, one
// letter each in the order they are encoded, and its text with a bracketed place for each
// parameter. Parameter letters (decoded in cpdlc.cpp):
//   A altitude  T time  P position  S speed  O distance offset  d direction  G degrees
//   U ICAO unit name  F frequency  B beacon code  M altimeter  I ATIS code  E error information
//   C facility designation  4 TP4 table  X free text  V vertical rate  o to/from
//   R route clearance  Q procedure name  H hold clearance  L predeparture clearance
//   W remaining fuel  w persons on board  K position report  N version number  Y distance
// An element without text is reserved.

#include "acars/decoders/cpdlc.h"

namespace acars::decoders {

// Uplink elements indexed by element number, UM0 through UM182, so the 183 entries must match the
// extern declaration and the 0..182 range. The letters give both the parameters and the order they
// are read. For example, UM58 "PTA" is a position, then a time, then an altitude. A wrong or
// misordered letter misplaces every element after it in the same message. A bracketed place need
// not match one letter: UM91's single "H" covers five places. UM178 is the only reserved uplink
// entry. UM169 and UM170 share the same free-text layout.
const std::array<CpdlcElementLayout, 183> kCpdlcUplinkElements{{
    {"", "UNABLE"},                                                               // UM0
    {"", "STANDBY"},                                                              // UM1
    {"", "REQUEST DEFERRED"},                                                     // UM2
    {"", "ROGER"},                                                                // UM3
    {"", "AFFIRM"},                                                               // UM4
    {"", "NEGATIVE"},                                                             // UM5
    {"A", "EXPECT [altitude]"},                                                   // UM6
    {"T", "EXPECT CLIMB AT [time]"},                                              // UM7
    {"P", "EXPECT CLIMB AT [position]"},                                          // UM8
    {"T", "EXPECT DESCENT AT [time]"},                                            // UM9
    {"P", "EXPECT DESCENT AT [position]"},                                        // UM10
    {"T", "EXPECT CRUISE CLIMB AT [time]"},                                       // UM11
    {"P", "EXPECT CRUISE CLIMB AT [position]"},                                   // UM12
    {"TA", "AT [time] EXPECT CLIMB TO [altitude]"},                               // UM13
    {"PA", "AT [position] EXPECT CLIMB TO [altitude]"},                           // UM14
    {"TA", "AT [time] EXPECT DESCENT TO [altitude]"},                             // UM15
    {"PA", "AT [position] EXPECT DESCENT TO [altitude]"},                         // UM16
    {"TA", "AT [time] EXPECT CRUISE CLIMB TO [altitude]"},                        // UM17
    {"PA", "AT [position] EXPECT CRUISE CLIMB TO [altitude]"},                    // UM18
    {"A", "MAINTAIN [altitude]"},                                                 // UM19
    {"A", "CLIMB TO AND MAINTAIN [altitude]"},                                    // UM20
    {"TA", "AT [time] CLIMB TO AND MAINTAIN [altitude]"},                         // UM21
    {"PA", "AT [position] CLIMB TO AND MAINTAIN [altitude]"},                     // UM22
    {"A", "DESCEND TO AND MAINTAIN [altitude]"},                                  // UM23
    {"TA", "AT [time] DESCEND TO AND MAINTAIN [altitude]"},                       // UM24
    {"PA", "AT [position] DESCEND TO AND MAINTAIN [altitude]"},                   // UM25
    {"AT", "CLIMB TO REACH [altitude] BY [time]"},                                // UM26
    {"AP", "CLIMB TO REACH [altitude] BY [position]"},                            // UM27
    {"AT", "DESCEND TO REACH [altitude] BY [time]"},                              // UM28
    {"AP", "DESCEND TO REACH [altitude] BY [position]"},                          // UM29
    {"AA", "MAINTAIN BLOCK [altitude] TO [altitude]"},                            // UM30
    {"AA", "CLIMB TO AND MAINTAIN BLOCK [altitude] TO [altitude]"},               // UM31
    {"AA", "DESCEND TO AND MAINTAIN BLOCK [altitude] TO [altitude]"},             // UM32
    {"A", "CRUISE [altitude]"},                                                   // UM33
    {"A", "CRUISE CLIMB TO [altitude]"},                                          // UM34
    {"A", "CRUISE CLIMB ABOVE [altitude]"},                                       // UM35
    {"A", "EXPEDITE CLIMB TO [altitude]"},                                        // UM36
    {"A", "EXPEDITE DESCENT TO [altitude]"},                                      // UM37
    {"A", "IMMEDIATELY CLIMB TO [altitude]"},                                     // UM38
    {"A", "IMMEDIATELY DESCEND TO [altitude]"},                                   // UM39
    {"A", "IMMEDIATELY STOP CLIMB AT [altitude]"},                                // UM40
    {"A", "IMMEDIATELY STOP DESCENT AT [altitude]"},                              // UM41
    {"PA", "EXPECT TO CROSS [position] AT [altitude]"},                           // UM42
    {"PA", "EXPECT TO CROSS [position] AT OR ABOVE [altitude]"},                  // UM43
    {"PA", "EXPECT TO CROSS [position] AT OR BELOW [altitude]"},                  // UM44
    {"PA", "EXPECT TO CROSS [position] AT AND MAINTAIN [altitude]"},              // UM45
    {"PA", "CROSS [position] AT [altitude]"},                                     // UM46
    {"PA", "CROSS [position] AT OR ABOVE [altitude]"},                            // UM47
    {"PA", "CROSS [position] AT OR BELOW [altitude]"},                            // UM48
    {"PA", "CROSS [position] AT AND MAINTAIN [altitude]"},                        // UM49
    {"PAA", "CROSS [position] BETWEEN [altitude] AND [altitude]"},                // UM50
    {"PT", "CROSS [position] AT [time]"},                                         // UM51
    {"PT", "CROSS [position] AT OR BEFORE [time]"},                               // UM52
    {"PT", "CROSS [position] AT OR AFTER [time]"},                                // UM53
    {"PTT", "CROSS [position] BETWEEN [time] AND [time]"},                        // UM54
    {"PS", "CROSS [position] AT [speed]"},                                        // UM55
    {"PS", "CROSS [position] AT OR LESS THAN [speed]"},                           // UM56
    {"PS", "CROSS [position] AT OR GREATER THAN [speed]"},                        // UM57
    {"PTA", "CROSS [position] AT [time] AT [altitude]"},                          // UM58
    {"PTA", "CROSS [position] AT OR BEFORE [time] AT [altitude]"},                // UM59
    {"PTA", "CROSS [position] AT OR AFTER [time] AT [altitude]"},                 // UM60
    {"PAS", "CROSS [position] AT AND MAINTAIN [altitude] AT [speed]"},            // UM61
    {"TPA", "AT [time] CROSS [position] AT AND MAINTAIN [altitude]"},             // UM62
    {"TPAS", "AT [time] CROSS [position] AT AND MAINTAIN [altitude] AT [speed]"}, // UM63
    {"Od", "OFFSET [distanceoffset] [direction] OF ROUTE"},                       // UM64
    {"POd", "AT [position] OFFSET [distanceoffset] [direction] OF ROUTE"},        // UM65
    {"TOd", "AT [time] OFFSET [distanceoffset] [direction] OF ROUTE"},            // UM66
    {"", "PROCEED BACK ON ROUTE"},                                                // UM67
    {"P", "REJOIN ROUTE BY [position]"},                                          // UM68
    {"T", "REJOIN ROUTE BY [time]"},                                              // UM69
    {"P", "EXPECT BACK ON ROUTE BY [position]"},                                  // UM70
    {"T", "EXPECT BACK ON ROUTE BY [time]"},                                      // UM71
    {"", "RESUME OWN NAVIGATION"},                                                // UM72
    {"L", "[predepartureclearance]"},                                             // UM73
    {"P", "PROCEED DIRECT TO [position]"},                                        // UM74
    {"P", "WHEN ABLE PROCEED DIRECT TO [position]"},                              // UM75
    {"TP", "AT [time] PROCEED DIRECT TO [position]"},                             // UM76
    {"PP", "AT [position] PROCEED DIRECT TO [position]"},                         // UM77
    {"AP", "AT [altitude] PROCEED DIRECT TO [position]"},                         // UM78
    {"PR", "CLEARED TO [position] VIA [routeclearance]"},                         // UM79
    {"R", "CLEARED [routeclearance]"},                                            // UM80
    {"Q", "CLEARED [procedurename]"},                                             // UM81
    {"Od", "CLEARED TO DEVIATE UP TO [distanceoffset] [direction] OF ROUTE"},     // UM82
    {"PR", "AT [position] CLEARED [routeclearance]"},                             // UM83
    {"PQ", "AT [position] CLEARED [procedurename]"},                              // UM84
    {"R", "EXPECT [routeclearance]"},                                             // UM85
    {"PR", "AT [position] EXPECT [routeclearance]"},                              // UM86
    {"P", "EXPECT DIRECT TO [position]"},                                         // UM87
    {"PP", "AT [position] EXPECT DIRECT TO [position]"},                          // UM88
    {"TP", "AT [time] EXPECT DIRECT TO [position]"},                              // UM89
    {"AP", "AT [altitude] EXPECT DIRECT TO [position]"},                          // UM90
    {"H",
     "HOLD AT [position] MAINTAIN [altitude] INBOUND TRACK [degrees] [direction] TURNS [legtype]"}, // UM91
    {"PA", "HOLD AT [position] AS PUBLISHED MAINTAIN [altitude]"},                                  // UM92
    {"T", "EXPECT FURTHER CLEARANCE AT [time]"},                                                    // UM93
    {"dG", "TURN [direction] HEADING [degrees]"},                                                   // UM94
    {"dG", "TURN [direction] GROUND TRACK [degrees]"},                                              // UM95
    {"", "FLY PRESENT HEADING"},                                                                    // UM96
    {"PG", "AT [position] FLY HEADING [degrees]"},                                                  // UM97
    {"dG", "IMMEDIATELY TURN [direction] HEADING [degrees]"},                                       // UM98
    {"Q", "EXPECT [procedurename]"},                                                                // UM99
    {"TS", "AT [time] EXPECT [speed]"},                                                             // UM100
    {"PS", "AT [position] EXPECT [speed]"},                                                         // UM101
    {"AS", "AT [altitude] EXPECT [speed]"},                                                         // UM102
    {"TSS", "AT [time] EXPECT [speed] TO [speed]"},                                                 // UM103
    {"PSS", "AT [position] EXPECT [speed] TO [speed]"},                                             // UM104
    {"ASS", "AT [altitude] EXPECT [speed] TO [speed]"},                                             // UM105
    {"S", "MAINTAIN [speed]"},                                                                      // UM106
    {"", "MAINTAIN PRESENT SPEED"},                                                                 // UM107
    {"S", "MAINTAIN [speed] OR GREATER"},                                                           // UM108
    {"S", "MAINTAIN [speed] OR LESS"},                                                              // UM109
    {"SS", "MAINTAIN [speed] TO [speed]"},                                                          // UM110
    {"S", "INCREASE SPEED TO [speed]"},                                                             // UM111
    {"S", "INCREASE SPEED TO [speed] OR GREATER"},                                                  // UM112
    {"S", "REDUCE SPEED TO [speed]"},                                                               // UM113
    {"S", "REDUCE SPEED TO [speed] OR LESS"},                                                       // UM114
    {"S", "DO NOT EXCEED [speed]"},                                                                 // UM115
    {"", "RESUME NORMAL SPEED"},                                                                    // UM116
    {"UF", "CONTACT [icaounitname] [frequency]"},                                                   // UM117
    {"PUF", "AT [position] CONTACT [icaounitname] [frequency]"},                                    // UM118
    {"TUF", "AT [time] CONTACT [icaounitname] [frequency]"},                                        // UM119
    {"UF", "MONITOR [icaounitname] [frequency]"},                                                   // UM120
    {"PUF", "AT [position] MONITOR [icaounitname] [frequency]"},                                    // UM121
    {"TUF", "AT [time] MONITOR [icaounitname] [frequency]"},                                        // UM122
    {"B", "SQUAWK [beaconcode]"},                                                                   // UM123
    {"", "STOP SQUAWK"},                                                                            // UM124
    {"", "SQUAWK ALTITUDE"},                                                                        // UM125
    {"", "STOP ALTITUDE SQUAWK"},                                                                   // UM126
    {"", "REPORT BACK ON ROUTE"},                                                                   // UM127
    {"A", "REPORT LEAVING [altitude]"},                                                             // UM128
    {"A", "REPORT LEVEL [altitude]"},                                                               // UM129
    {"P", "REPORT PASSING [position]"},                                                             // UM130
    {"", "REPORT REMAINING FUEL AND SOULS ON BOARD"},                                               // UM131
    {"", "CONFIRM POSITION"},                                                                       // UM132
    {"", "CONFIRM ALTITUDE"},                                                                       // UM133
    {"", "CONFIRM SPEED"},                                                                          // UM134
    {"", "CONFIRM ASSIGNED ALTITUDE"},                                                              // UM135
    {"", "CONFIRM ASSIGNED SPEED"},                                                                 // UM136
    {"", "CONFIRM ASSIGNED ROUTE"},                                                                 // UM137
    {"", "CONFIRM TIME OVER REPORTED WAYPOINT"},                                                    // UM138
    {"", "CONFIRM REPORTED WAYPOINT"},                                                              // UM139
    {"", "CONFIRM NEXT WAYPOINT"},                                                                  // UM140
    {"", "CONFIRM NEXT WAYPOINT ETA"},                                                              // UM141
    {"", "CONFIRM ENSUING WAYPOINT"},                                                               // UM142
    {"", "CONFIRM REQUEST"},                                                                        // UM143
    {"", "CONFIRM SQUAWK"},                                                                         // UM144
    {"", "CONFIRM HEADING"},                                                                        // UM145
    {"", "CONFIRM GROUND TRACK"},                                                                   // UM146
    {"", "REQUEST POSITION REPORT"},                                                                // UM147
    {"A", "WHEN CAN YOU ACCEPT [altitude]"},                                                        // UM148
    {"AP", "CAN YOU ACCEPT [altitude] AT [position]"},                                              // UM149
    {"AT", "CAN YOU ACCEPT [altitude] AT [time]"},                                                  // UM150
    {"S", "WHEN CAN YOU ACCEPT [speed]"},                                                           // UM151
    {"Od", "WHEN CAN YOU ACCEPT [distanceoffset] [direction] OFFSET"},                              // UM152
    {"M", "ALTIMETER [altimeter]"},                                                                 // UM153
    {"", "RADAR SERVICES TERMINATED"},                                                              // UM154
    {"P", "RADAR CONTACT [position]"},                                                              // UM155
    {"", "RADAR CONTACT LOST"},                                                                     // UM156
    {"F", "CHECK STUCK MICROPHONE [frequency]"},                                                    // UM157
    {"I", "ATIS [atiscode]"},                                                                       // UM158
    {"E", "ERROR [errorinformation]"},                                                              // UM159
    {"C", "NEXT DATA AUTHORITY [icaofacilitydesignation]"},                                         // UM160
    {"", "END SERVICE"},                                                                            // UM161
    {"", "SERVICE UNAVAILABLE"},                                                                    // UM162
    {"C4", "[icaofacilitydesignation] [tp4table]"},                                                 // UM163
    {"", "WHEN READY"},                                                                             // UM164
    {"", "THEN"},                                                                                   // UM165
    {"", "DUE TO TRAFFIC"},                                                                         // UM166
    {"", "DUE TO AIRSPACE RESTRICTION"},                                                            // UM167
    {"", "DISREGARD"},                                                                              // UM168
    {"X", "[freetext]"},                                                                            // UM169
    {"X", "[freetext]"},                                                                            // UM170
    {"V", "CLIMB AT [verticalrate] MINIMUM"},                                                       // UM171
    {"V", "CLIMB AT [verticalrate] MAXIMUM"},                                                       // UM172
    {"V", "DESCEND AT [verticalrate] MINIMUM"},                                                     // UM173
    {"V", "DESCEND AT [verticalrate] MAXIMUM"},                                                     // UM174
    {"A", "REPORT REACHING [altitude]"},                                                            // UM175
    {"", "MAINTAIN OWN SEPARATION AND VMC"},                                                        // UM176
    {"", "AT PILOTS DISCRETION"},                                                                   // UM177
    {"", ""},                                                                                       // UM178
    {"", "SQUAWK IDENT"},                                                                           // UM179
    {"AA", "REPORT REACHING BLOCK [altitude] TO [altitude]"},                                       // UM180
    {"oP", "REPORT DISTANCE [tofrom] [position]"},                                                  // UM181
    {"", "CONFIRM ATIS CODE"},                                                                      // UM182
}};

// Downlink elements indexed by element number, DM0 through DM128, so the table needs all 129
// entries to reach index 128. DM81 through DM128 are reserved and have no letters or text; they
// only fill the index range. DM48's single "K" is the position report, from which the header's
// decoder takes a position and altitude. DM78 "TYoP" reads four parameters in order: time,
// distance, to/from, position. DM30 and DM61 have the same text but are separate numbers. DM67 and
// DM68 are both free text.
const std::array<CpdlcElementLayout, 129> kCpdlcDownlinkElements{{
    {"", "WILCO"},                                                                   // DM0
    {"", "UNABLE"},                                                                  // DM1
    {"", "STANDBY"},                                                                 // DM2
    {"", "ROGER"},                                                                   // DM3
    {"", "AFFIRM"},                                                                  // DM4
    {"", "NEGATIVE"},                                                                // DM5
    {"A", "REQUEST [altitude]"},                                                     // DM6
    {"AA", "REQUEST BLOCK [altitude] TO [altitude]"},                                // DM7
    {"A", "REQUEST CRUISE CLIMB TO [altitude]"},                                     // DM8
    {"A", "REQUEST CLIMB TO [altitude]"},                                            // DM9
    {"A", "REQUEST DESCENT TO [altitude]"},                                          // DM10
    {"PA", "AT [position] REQUEST CLIMB TO [altitude]"},                             // DM11
    {"PA", "AT [position] REQUEST DESCENT TO [altitude]"},                           // DM12
    {"TA", "AT [time] REQUEST CLIMB TO [altitude]"},                                 // DM13
    {"TA", "AT [time] REQUEST DESCENT TO [altitude]"},                               // DM14
    {"Od", "REQUEST OFFSET [distanceoffset] [direction] OF ROUTE"},                  // DM15
    {"POd", "AT [position] REQUEST OFFSET [distanceoffset] [direction] OF ROUTE"},   // DM16
    {"TOd", "AT [time] REQUEST OFFSET [distanceoffset] [direction] OF ROUTE"},       // DM17
    {"S", "REQUEST [speed]"},                                                        // DM18
    {"SS", "REQUEST [speed] TO [speed]"},                                            // DM19
    {"", "REQUEST VOICE CONTACT"},                                                   // DM20
    {"F", "REQUEST VOICE CONTACT [frequency]"},                                      // DM21
    {"P", "REQUEST DIRECT TO [position]"},                                           // DM22
    {"Q", "REQUEST [procedurename]"},                                                // DM23
    {"R", "REQUEST [routeclearance]"},                                               // DM24
    {"", "REQUEST CLEARANCE"},                                                       // DM25
    {"PR", "REQUEST WEATHER DEVIATION TO [position] VIA [routeclearance]"},          // DM26
    {"Od", "REQUEST WEATHER DEVIATION UP TO [distanceoffset] [direction] OF ROUTE"}, // DM27
    {"A", "LEAVING [altitude]"},                                                     // DM28
    {"A", "CLIMBING TO [altitude]"},                                                 // DM29
    {"A", "DESCENDING TO [altitude]"},                                               // DM30
    {"P", "PASSING [position]"},                                                     // DM31
    {"A", "PRESENT ALTITUDE [altitude]"},                                            // DM32
    {"P", "PRESENT POSITION [position]"},                                            // DM33
    {"S", "PRESENT SPEED [speed]"},                                                  // DM34
    {"G", "PRESENT HEADING [degrees]"},                                              // DM35
    {"G", "PRESENT GROUND TRACK [degrees]"},                                         // DM36
    {"A", "LEVEL [altitude]"},                                                       // DM37
    {"A", "ASSIGNED ALTITUDE [altitude]"},                                           // DM38
    {"S", "ASSIGNED SPEED [speed]"},                                                 // DM39
    {"R", "ASSIGNED ROUTE [routeclearance]"},                                        // DM40
    {"", "BACK ON ROUTE"},                                                           // DM41
    {"P", "NEXT WAYPOINT [position]"},                                               // DM42
    {"T", "NEXT WAYPOINT ETA [time]"},                                               // DM43
    {"P", "ENSUING WAYPOINT [position]"},                                            // DM44
    {"P", "REPORTED WAYPOINT [position]"},                                           // DM45
    {"T", "REPORTED WAYPOINT [time]"},                                               // DM46
    {"B", "SQUAWKING [beaconcode]"},                                                 // DM47
    {"K", "POSITION REPORT [positionreport]"},                                       // DM48
    {"S", "WHEN CAN WE EXPECT [speed]"},                                             // DM49
    {"SS", "WHEN CAN WE EXPECT [speed] TO [speed]"},                                 // DM50
    {"", "WHEN CAN WE EXPECT BACK ON ROUTE"},                                        // DM51
    {"", "WHEN CAN WE EXPECT LOWER ALTITUDE"},                                       // DM52
    {"", "WHEN CAN WE EXPECT HIGHER ALTITUDE"},                                      // DM53
    {"A", "WHEN CAN WE EXPECT CRUISE CLIMB TO [altitude]"},                          // DM54
    {"", "PAN PAN PAN"},                                                             // DM55
    {"", "MAYDAY MAYDAY MAYDAY"},                                                    // DM56
    {"Ww", "[remainingfuel] OF FUEL REMAINING AND [remainingsouls] SOULS ON BOARD"}, // DM57
    {"", "CANCEL EMERGENCY"},                                                        // DM58
    {"PR", "DIVERTING TO [position] VIA [routeclearance]"},                          // DM59
    {"Od", "OFFSETTING [distanceoffset] [direction] OF ROUTE"},                      // DM60
    {"A", "DESCENDING TO [altitude]"},                                               // DM61
    {"E", "ERROR [errorinformation]"},                                               // DM62
    {"", "NOT CURRENT DATA AUTHORITY"},                                              // DM63
    {"C", "[icaofacilitydesignation]"},                                              // DM64
    {"", "DUE TO WEATHER"},                                                          // DM65
    {"", "DUE TO AIRCRAFT PERFORMANCE"},                                             // DM66
    {"X", "[freetext]"},                                                             // DM67
    {"X", "[freetext]"},                                                             // DM68
    {"", "REQUEST VMC DESCENT"},                                                     // DM69
    {"G", "REQUEST HEADING [degrees]"},                                              // DM70
    {"G", "REQUEST GROUND TRACK [degrees]"},                                         // DM71
    {"A", "REACHING [altitude]"},                                                    // DM72
    {"N", "[versionnumber]"},                                                        // DM73
    {"", "MAINTAIN OWN SEPARATION AND VMC"},                                         // DM74
    {"", "AT PILOTS DISCRETION"},                                                    // DM75
    {"AA", "REACHING BLOCK [altitude] TO [altitude]"},                               // DM76
    {"AA", "ASSIGNED BLOCK [altitude] TO [altitude]"},                               // DM77
    {"TYoP", "AT [time] [distance] [tofrom] [position]"},                            // DM78
    {"I", "ATIS [atiscode]"},                                                        // DM79
    {"Od", "DEVIATING [distanceoffset][direction] OF ROUTE"},                        // DM80
    {"", ""},                                                                        // DM81
    {"", ""},                                                                        // DM82
    {"", ""},                                                                        // DM83
    {"", ""},                                                                        // DM84
    {"", ""},                                                                        // DM85
    {"", ""},                                                                        // DM86
    {"", ""},                                                                        // DM87
    {"", ""},                                                                        // DM88
    {"", ""},                                                                        // DM89
    {"", ""},                                                                        // DM90
    {"", ""},                                                                        // DM91
    {"", ""},                                                                        // DM92
    {"", ""},                                                                        // DM93
    {"", ""},                                                                        // DM94
    {"", ""},                                                                        // DM95
    {"", ""},                                                                        // DM96
    {"", ""},                                                                        // DM97
    {"", ""},                                                                        // DM98
    {"", ""},                                                                        // DM99
    {"", ""},                                                                        // DM100
    {"", ""},                                                                        // DM101
    {"", ""},                                                                        // DM102
    {"", ""},                                                                        // DM103
    {"", ""},                                                                        // DM104
    {"", ""},                                                                        // DM105
    {"", ""},                                                                        // DM106
    {"", ""},                                                                        // DM107
    {"", ""},                                                                        // DM108
    {"", ""},                                                                        // DM109
    {"", ""},                                                                        // DM110
    {"", ""},                                                                        // DM111
    {"", ""},                                                                        // DM112
    {"", ""},                                                                        // DM113
    {"", ""},                                                                        // DM114
    {"", ""},                                                                        // DM115
    {"", ""},                                                                        // DM116
    {"", ""},                                                                        // DM117
    {"", ""},                                                                        // DM118
    {"", ""},                                                                        // DM119
    {"", ""},                                                                        // DM120
    {"", ""},                                                                        // DM121
    {"", ""},                                                                        // DM122
    {"", ""},                                                                        // DM123
    {"", ""},                                                                        // DM124
    {"", ""},                                                                        // DM125
    {"", ""},                                                                        // DM126
    {"", ""},                                                                        // DM127
    {"", ""},                                                                        // DM128
}};

} // namespace acars::decoders
