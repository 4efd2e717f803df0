// Runs on the audio thread: mixes the input down to mono and posts it to the page in blocks of
// 1024 frames (about 20 ms), so the page is not woken for every 128-frame render quantum.
class PuffkinCapture extends AudioWorkletProcessor {
  constructor() {
    super();
    this.block = new Float32Array(1024);
    this.fill = 0;
  }

  process(inputs) {
    const input = inputs[0];
    if (input && input.length > 0) {
      const channels = input.length;
      const frames = input[0].length;
      for (let i = 0; i < frames; ++i) {
        let s = 0;
        for (let c = 0; c < channels; ++c) s += input[c][i];
        this.block[this.fill++] = s / channels;
        if (this.fill === this.block.length) {
          this.port.postMessage(this.block, [this.block.buffer]);
          this.block = new Float32Array(1024);
          this.fill = 0;
        }
      }
    }
    return true;
  }
}

registerProcessor("puffkin-capture", PuffkinCapture);
