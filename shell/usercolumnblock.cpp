/*
 * Carries the user-defined report columns in and out of a configuration file block. Blocks and
 * snapshots share the collection's own stream format. Reading a block goes through a scratch
 * collection, while Restore loads a snapshot straight into the live one.
 */
#include "shell/usercolumnblock.h"

#include "expressions/reportexpressions.h"
#include "gps/ttanddsettings.h"
#include "gps/usercolumns.h"
#include "model/sectionhead.h"

namespace wl {

namespace {

class UserColumnsOwner : public ConfigBlockOwner {
public:
  void WriteBlock(ByteWriter& out) override {
    // The section head carries the byte count, so the stream is built before anything is written.
    const QByteArray stream = UserColumnCollection().SaveToBytes();
    WriteSectionHead(out, ConfigBlockKind, CBUserColumns, 1, uint32_t(stream.size()));
    out.writeByteArray(stream);
  }

  void ReadBlock(ByteReader& in, const DgmSectionHeader& /*head*/, bool replace) override {
    if (in.atEnd()) return;  // no stream: the columns stay as they are
    TReportExpressionCollection scratch;
    try {
      scratch.LoadFromStream(in, true);
    } catch (const EColumnStreamError& e) {
      // The merge puts every setting back; none of the block's columns is kept.
      throw StreamError(e.message(), e.position());
    }
    // Reached only when the block has loaded without an error, so a bad one leaves the live
    // columns untouched.
    if (replace) UserColumnCollection().Clear();
    UserColumnCollection().AppendFrom(scratch);
  }

  QByteArray Snapshot() const override { return UserColumnCollection().SaveToBytes(); }

  void Restore(const QByteArray& snapshot) override {
    ByteReader in(snapshot);
    UserColumnCollection().LoadFromStream(in, true);
  }

  void Store() override { SaveUserDefinedColumns(); }
};

}  // namespace

ConfigBlockOwner& UserColumnsConfigBlockOwner() {
  static UserColumnsOwner owner;
  return owner;
}

}  // namespace wl
