#pragma once
// The printed receipt of a stamped CFDI: the receipt template filled from the receipt's own
// request and the library's answer, ready to preview or export to its PDF beside the XML.
#include "cfdi/ReceiptIssuer.h"

#include <memory>

class QWidget;

namespace ui {
class Report;
}

namespace cfdi {

// Also writes the receipt's QR into the report image file the template reads. The PDF export
// is set to the receipt's own name (RFC-SerieFolio.PDF beside its XML), without a dialog.
std::unique_ptr<ui::Report> ReceiptReport(const IssueResult& result, QWidget* owner = nullptr);

}  // namespace cfdi
