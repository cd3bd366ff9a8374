#pragma once
// The frame of the combined UTDF file: its lines lose their trailing commas
// on reading, the "[Network]" section carries the units and the network
// yellow and all-red times, and the sections follow in a fixed order.
#include "utdf/utdflanes.h"
#include "utdf/utdflayout.h"
#include "utdf/utdfphasings.h"
#include "utdf/utdftimings.h"

#include <QStringList>

namespace wl {

void StripTrailingCommas(QStringList& lines);
// The file's lines (Windows-1252), trailing commas stripped; false when the
// file cannot be read.
bool LoadUtdfCombinedLines(const QString& fileName, QStringList& lines);

// Sets UtdfMetric of the exchange from the "Metric" record (off without one)
// and the network yellow and all-red times, which fall back to the given
// defaults.
void ReadUtdfNetworkSection(TUtdfExchange& exchange, const QStringList& lines, float defaultYellow,
                            float defaultAllRed);
void WriteUtdfNetworkSection(const TUtdfExchange& exchange, QStringList& lines);

// The tables read their sections in the order timings, phasings, lanes,
// layout; EColumnInvalid passes to the caller.
void ReadCombinedUtdfTables(const QStringList& lines, TUtdfTimingsTable& timings, TUtdfPhasingsTable& phasings,
                            TUtdfLanesTable& lanes, TUtdfLayoutTable& layout);
// "[Network]", then "[Nodes]" and "[Links]", "[Lanes]", "[Timeplans]", "[Phases]",
// from the exchange of the tables.
void BuildCombinedUtdfLines(QStringList& lines, TUtdfTimingsTable& timings, TUtdfPhasingsTable& phasings,
                            TUtdfLanesTable& lanes, TUtdfLayoutTable& layout);

}  // namespace wl
