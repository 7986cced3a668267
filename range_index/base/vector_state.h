// The state of the processor's vector registers, which the core's long
// loops need clean.
//
// Code that uses the 256-bit AVX registers and returns without VZEROUPPER
// leaves their upper halves in use. Until they are cleared, every SSE
// instruction of that thread, which is most of the core's compiled code,
// runs slower on many x86 processors: a parse of the database took twice as
// long on the window's thread once Qt had painted anything.
#pragma once

namespace kavrel {

// Clears the upper halves of the AVX registers of this thread, where the
// processor has them. Costs about a cycle; called where the core's long
// work begins. Threads that the core starts begin with them clear.
void ClearUpperVectorState();

}  // namespace kavrel
