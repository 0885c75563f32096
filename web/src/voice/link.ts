// Address and wire messages of the voice link.

export const VOICE_PATH = '/api/v1/voice';

/** The REST base URL with its leading "http" turned into "ws" (https → wss), plus the voice path. */
export function voiceLinkUrl(apiBaseUrl: string): string {
  return apiBaseUrl.replace(/^http/, 'ws') + VOICE_PATH;
}

export const authMessage = (childId: string, token: string) =>
  JSON.stringify({ type: 'auth', child_id: childId, token });

export const videoFrameMessage = (data: string) => JSON.stringify({ type: 'video_frame', data });

export const enrichmentDoneMessage = () => JSON.stringify({ type: 'enrichment_done' });

export const evaluationAnswerMessage = (index: number, choice: number) =>
  JSON.stringify({ type: 'evaluation_answer', index, choice });

/** The part of a WebSocket the controller uses; the browser's WebSocket satisfies it. */
export interface VoiceSocket {
  readonly readyState: number;
  /** Bytes queued by send() and not yet handed to the network. */
  readonly bufferedAmount?: number;
  binaryType: string;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: { code: number }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  send(data: string | ArrayBuffer | ArrayBufferView): void;
  close(code?: number): void;
}

export const SOCKET_OPEN = 1;

export function createBrowserSocket(url: string): VoiceSocket {
  return new WebSocket(url) as unknown as VoiceSocket;
}
