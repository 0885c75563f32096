// A minimal WebSocket server on 127.0.0.1 for tests: enough of RFC 6455 to exchange text, binary and close frames
// with a real browser WebSocket.
import { createHash } from 'node:crypto';
import { createServer, type Server } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';

export interface Frame {
  opcode: number;
  payload: Buffer;
}

export interface LoopbackPeer {
  path: string;
  frames: Frame[];
  sendText(text: string): void;
  sendBinary(data: Uint8Array): void;
  close(code: number): void;
  nextFrame(predicate?: (f: Frame) => boolean): Promise<Frame>;
}

function encode(opcode: number, payload: Buffer): Buffer {
  const len = payload.length;
  const head = len < 126 ? Buffer.from([0x80 | opcode, len]) : Buffer.from([0x80 | opcode, 126, len >> 8, len & 255]);
  return Buffer.concat([head, payload]);
}

export async function startLoopbackServer(onPeer: (peer: LoopbackPeer) => void) {
  const sockets = new Set<Socket>();
  const server: Server = createServer((_req, res) => res.writeHead(404).end());
  server.on('upgrade', (req, socket: Socket) => {
    sockets.add(socket);
    const accept = createHash('sha1')
      .update(`${req.headers['sec-websocket-key']}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`)
      .digest('base64');
    socket.write(
      `HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`,
    );
    const frames: Frame[] = [];
    const waiters: { predicate: (f: Frame) => boolean; resolve: (f: Frame) => void }[] = [];
    let buffer = Buffer.alloc(0);
    socket.on('data', (chunk: Buffer) => {
      buffer = Buffer.concat([buffer, chunk]);
      for (;;) {
        if (buffer.length < 2) return;
        const opcode = buffer[0]! & 0x0f;
        let len = buffer[1]! & 0x7f;
        let offset = 2;
        if (len === 126) {
          if (buffer.length < 4) return;
          len = buffer.readUInt16BE(2);
          offset = 4;
        } else if (len === 127) {
          if (buffer.length < 10) return;
          len = Number(buffer.readBigUInt64BE(2));
          offset = 10;
        }
        if (buffer.length < offset + 4 + len) return;
        const mask = buffer.subarray(offset, offset + 4);
        const payload = Buffer.from(buffer.subarray(offset + 4, offset + 4 + len));
        for (let i = 0; i < payload.length; i++) payload[i] = payload[i]! ^ mask[i % 4]!;
        buffer = buffer.subarray(offset + 4 + len);
        const frame = { opcode, payload };
        frames.push(frame);
        const waiter = waiters.findIndex((w) => w.predicate(frame));
        if (waiter >= 0) waiters.splice(waiter, 1)[0]!.resolve(frame);
        if (opcode === 8) socket.end(encode(8, payload.subarray(0, 2)));
      }
    });
    socket.on('error', () => {});
    onPeer({
      path: req.url ?? '',
      frames,
      sendText: (text) => socket.write(encode(1, Buffer.from(text, 'utf8'))),
      sendBinary: (data) => socket.write(encode(2, Buffer.from(data))),
      close: (code) => {
        const payload = Buffer.alloc(2);
        payload.writeUInt16BE(code);
        socket.write(encode(8, payload));
      },
      nextFrame: (predicate = () => true) => {
        const seen = frames.find(predicate);
        if (seen) return Promise.resolve(seen);
        return new Promise((resolve) => waiters.push({ predicate, resolve }));
      },
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    baseUrl: `http://127.0.0.1:${port}`,
    stop: () =>
      new Promise<void>((resolve) => {
        for (const s of sockets) s.destroy();
        server.close(() => resolve());
      }),
  };
}
