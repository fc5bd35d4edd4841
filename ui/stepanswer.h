// How one step of a run over items ended, as a value apart from any error code: the step is done
// (or had nothing to do), the run goes on with the next item, the item is left out, the run
// stops, the same item is tried again, or the caller asks for a new target name for it. A step
// that failed carries its error code beside this value.
#pragma once

enum class StepAnswer { Done, Next, Skip, Cancel, Retry, AskNewName };
