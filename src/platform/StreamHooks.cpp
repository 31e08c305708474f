// Placeholder definitions of the component streaming hooks until the object
// stream lands; the stream module replaces this file.
#include "platform/Classes.h"

void TComponent::ReadState(TReader*) {}
void TComponent::WriteState(TWriter*) {}
