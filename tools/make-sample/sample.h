// The bundled sample document, written record by record with the project's
// document builder. samples/sample.mwd is this document; a test regenerates
// it and compares.
#ifndef MWMAC_SAMPLE_H
#define MWMAC_SAMPLE_H

#include "docbuilder.h"

namespace mwsample {

mwdoc::Bytes SampleDocument();

} // namespace mwsample

#endif
