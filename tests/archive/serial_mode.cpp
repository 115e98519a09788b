// Linked into archive_serial_tests: the extraction tests run again with every
// item decoded in the loop itself, without the decode-ahead threads, so that
// both ways are held to the same behaviour.
#include "archive/ZipPipeline.h"

namespace {

const bool kSerial = (velmorak::zippipe::TDecodePipeline::SetEnabled(false), true);

}  // namespace
