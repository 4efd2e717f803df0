// The page's half of the browser microphone (linked in front of the game's script). It asks for
// the microphone without the browser's voice processing, runs the capture worklet and hands each
// block to the game, which converts it to its capture rate. States it reports (WebMicrophone.h):
// 1 asking, 2 recording, 3 refused, 4 unsupported, 5 failed. Module.onMicrophoneState, when the
// page sets it, hears them too.
Module["puffkinMic"] = (function () {
  let stream = null;
  let context = null;
  let node = null;
  let wanted = false;
  let opening = false;

  function report(state, detail) {
    detail = detail || "";
    const n = lengthBytesUTF8(detail) + 1;
    const p = _malloc(n);
    stringToUTF8(detail, p, n);
    Module["_puffkin_web_mic_state"](state, p);
    _free(p);
    if (Module["onMicrophoneState"]) Module["onMicrophoneState"](state, detail);
  }

  function push(block) {
    if (!wanted || !context) return;
    const p = Module["_puffkin_web_mic_staging"](block.length);
    if (!p) return;
    Module["HEAPF32"].set(block, p >> 2);
    Module["_puffkin_web_mic_push"](block.length, context.sampleRate);
  }

  // Browsers start audio contexts suspended until the player touches the page.
  function resumeOnGesture() {
    const resume = () => { if (context && context.state === "suspended") context.resume(); };
    for (const type of ["pointerdown", "touchend", "keydown", "mousedown"])
      document.addEventListener(type, resume, { capture: true, passive: true });
  }

  function release() {
    if (node) { node.port.onmessage = null; node.disconnect(); node = null; }
    if (context) { context.close(); context = null; }
    if (stream) { for (const t of stream.getTracks()) t.stop(); stream = null; }
  }

  async function open() {
    wanted = true;
    if (opening || stream) return;
    if (!window.isSecureContext || !navigator.mediaDevices || !navigator.mediaDevices.getUserMedia ||
        typeof AudioWorkletNode === "undefined") {
      report(4, window.isSecureContext ? "this browser cannot capture audio" : "the page is not on https or localhost");
      return;
    }
    opening = true;
    report(1, "");
    try {
      stream = await navigator.mediaDevices.getUserMedia({
        audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: 1 },
        video: false,
      });
      if (!wanted) { release(); opening = false; return; }
      context = new AudioContext({ latencyHint: "interactive" });
      const url = Module["locateFile"] ? Module["locateFile"]("capture-worklet.js", "") : "capture-worklet.js";
      await context.audioWorklet.addModule(url);
      const source = context.createMediaStreamSource(stream);
      node = new AudioWorkletNode(context, "puffkin-capture", { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1] });
      node.port.onmessage = (e) => push(e.data);
      source.connect(node);
      node.connect(context.destination);  // silent; keeps the worklet running
      if (context.state === "suspended") context.resume().catch(() => {});
      resumeOnGesture();
      const track = stream.getAudioTracks()[0];
      if (track) track.addEventListener("ended", () => { release(); report(5, "the microphone was disconnected"); });
      const settings = track && track.getSettings ? track.getSettings() : {};
      report(2, (track ? track.label : "microphone") + " at " + context.sampleRate + " Hz" +
        (settings.echoCancellation ? " (echo cancellation still on)" : ""));
    } catch (e) {
      release();
      const name = e && e.name ? e.name : String(e);
      const refused = name === "NotAllowedError" || name === "SecurityError" || name === "PermissionDeniedError";
      report(refused ? 3 : name === "NotFoundError" ? 4 : 5, name + (e && e.message ? ": " + e.message : ""));
      if (refused) watchPermission();
    }
    opening = false;
  }

  // After a refusal, allowing the microphone in the site settings starts it without a reload
  // where the browser reports the change.
  let watching = false;
  function watchPermission() {
    if (watching || !navigator.permissions || !navigator.permissions.query) return;
    watching = true;
    navigator.permissions.query({ name: "microphone" }).then((status) => {
      status.onchange = () => { if (status.state === "granted" && wanted && !stream) open(); };
    }).catch(() => {});
  }

  // A microphone plugged in while none records is opened at once (the game also asks again
  // every second while it waits for one).
  if (navigator.mediaDevices && navigator.mediaDevices.addEventListener)
    navigator.mediaDevices.addEventListener("devicechange", () => { if (wanted && !stream && !opening) open(); });

  function close() {
    wanted = false;
    if (!opening) release();
  }

  return { open: open, close: close };
})();
