// Names the closure compiler keeps in the glue: properties that SDL's own JavaScript writes
// unquoted and the page reads (our own code quotes such names instead: Module["name"]).
/** @externs */

/** @const */
var PuffkinSharedWithPage = {};
// Module.SDL2.audioContext: the page resumes it after the browser suspends sound.
/** @type {?} */
PuffkinSharedWithPage.audioContext;
