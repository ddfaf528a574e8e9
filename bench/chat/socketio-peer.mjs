// The chat benchmark's peer: the same broadcast done with socket.io. Started by bench_chat.
//   node socketio-peer.mjs serve [postgres]
//     a minimal socket.io server on 127.0.0.1 at a free port (printed on the first line) that
//     sends every "message" to all clients; it ends when its standard input closes. Given a
//     libpq connection string ("host=... port=... user=... dbname=..."), it shares its clients
//     with every server started so through @socket.io/postgres-adapter.
//   node socketio-peer.mjs drive <ports> <clients> <senders> <rounds> <threads>
//     opens the clients, the i-th on the (i mod n)-th of the comma-separated ports (WebSocket
//     transport, shared among worker threads), prints "connected",
//     waits for a line on standard input, then sends rounds+1 messages from the first senders in
//     turn and prints one JSON line: "waits", microseconds from sending until each other client
//     has the message, and "last", per message the wait of the last client; the first message
//     is a warm-up and not counted.

import { createServer } from 'node:http';
import { createInterface } from 'node:readline';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { performance } from 'node:perf_hooks';
import { Server } from 'socket.io';
import { io as connect } from 'socket.io-client';

// Milliseconds on a clock that all threads of the process share.
const now = () => performance.timeOrigin + performance.now();

// pg's settings from a libpq key-value connection string of plain words.
function pgSettings(connection) {
  const names = { host: 'host', port: 'port', user: 'user', dbname: 'database' };
  const settings = {};
  for (const pair of connection.trim().split(/\s+/)) {
    const [key, value] = pair.split('=');
    if (names[key]) settings[names[key]] = key === 'port' ? Number(value) : value;
  }
  return settings;
}

// The adapter keeps packets too large for a notification in this table (its documented set-up).
async function shareThroughPostgres(io, connection) {
  const { default: pg } = await import('pg');
  const { createAdapter } = await import('@socket.io/postgres-adapter');
  const pool = new pg.Pool(pgSettings(connection));
  const table = 'CREATE TABLE IF NOT EXISTS socket_io_attachments (id bigserial UNIQUE, ' +
    'created_at timestamptz DEFAULT NOW(), payload bytea)';
  // The servers start together; the one that loses the race to create the table tries again.
  await pool.query(table).catch(() => pool.query(table));
  io.adapter(createAdapter(pool));
}

async function serve(connection) {
  const http = createServer();
  const io = new Server(http, { transports: ['websocket'] });
  if (connection) await shareThroughPostgres(io, connection);
  io.on('connection', (socket) => {
    socket.on('message', (text) => io.emit('message', text));
  });
  http.listen(0, '127.0.0.1', () => {
    process.stdout.write(`${http.address().port}\n`);
  });
  process.stdin.on('end', () => process.exit(0));
  process.stdin.resume();
}

// A worker: its share of the clients, whose first ones may send.
async function clients() {
  const { ports, first, count } = workerData;
  const sockets = [];
  for (let i = 0; i < count; ++i) {
    const port = ports[(first + i) % ports.length];
    const socket = connect(`http://127.0.0.1:${port}`, {
      transports: ['websocket'],
      forceNew: true,
      reconnection: false,
    });
    await new Promise((resolve, reject) => {
      socket.once('connect', resolve);
      socket.once('connect_error', reject);
    });
    sockets.push(socket);
  }
  let expected = null;
  let arrivals = [];
  let waiting = 0;
  sockets.forEach((socket, index) => {
    socket.on('message', (text) => {
      if (text !== expected?.text || index === expected.from) return;
      arrivals.push(now());
      if (--waiting === 0) parentPort.postMessage({ arrivals });
    });
  });
  parentPort.on('message', (command) => {
    if (command.expect) {
      expected = command.expect;
      arrivals = [];
      waiting = count - (expected.from === undefined ? 0 : 1);
      parentPort.postMessage(waiting === 0 ? { arrivals } : { ready: true });
    } else if (command.send) {
      const sent = now();
      sockets[command.send.from].emit('message', command.send.text);
      parentPort.postMessage({ sent });
    }
  });
  parentPort.postMessage({ connected: true });
}

function once(worker, key) {
  return new Promise((resolve) => {
    const listener = (message) => {
      if (key in message) {
        worker.off('message', listener);
        resolve(message);
      }
    };
    worker.on('message', listener);
  });
}

async function drive([portsText, clientsText, sendersText, roundsText, threadsText]) {
  const total = Number(clientsText);
  const threads = Math.min(Number(threadsText), total);
  const senders = Math.min(Number(sendersText), total);
  const rounds = Number(roundsText);
  const shares = Array.from({ length: threads }, (_, t) =>
    Math.floor(total / threads) + (t < total % threads ? 1 : 0));
  const ports = portsText.split(',').map(Number);
  const workers = shares.map((count, t) => new Worker(new URL(import.meta.url), {
    workerData: { ports, first: shares.slice(0, t).reduce((a, b) => a + b, 0), count },
  }));
  for (const worker of workers) {
    worker.on('error', (error) => {
      process.stderr.write(`socket.io driver: ${error.stack}\n`);
      process.exit(1);
    });
  }
  await Promise.all(workers.map((worker) => once(worker, 'connected')));
  process.stdout.write('connected\n');
  const lines = createInterface({ input: process.stdin });
  await new Promise((resolve) => lines.once('line', resolve));

  // Which worker holds a client, and at which index.
  const place = (client) => {
    let t = 0;
    while (client >= shares[t]) client -= shares[t++];
    return { t, index: client };
  };
  const waits = [];
  const last = [];
  for (let round = 0; round <= rounds; ++round) {
    const sender = place(round % senders);
    const text = `message ${round} from ${round % senders}`;
    const answers = workers.map((worker, t) => {
      const done = once(worker, 'arrivals');
      worker.postMessage({ expect: { text, from: t === sender.t ? sender.index : undefined } });
      return done;
    });
    await Promise.all(workers.map((worker, t) =>
      shares[t] - (t === sender.t ? 1 : 0) > 0 ? once(worker, 'ready') : null));
    const sentAnswer = once(workers[sender.t], 'sent');
    workers[sender.t].postMessage({ send: { from: sender.index, text } });
    const { sent } = await sentAnswer;
    const arrived = (await Promise.all(answers)).flatMap((answer) => answer.arrivals);
    if (round === 0) continue;
    const roundWaits = arrived.map((time) => (time - sent) * 1000);
    waits.push(...roundWaits);
    last.push(Math.max(...roundWaits));
  }
  // Ends only once the line is out: a long line still sits in the pipe's queue after write().
  process.stdout.write(`${JSON.stringify({ waits, last })}\n`, () => process.exit(0));
}

if (!isMainThread) clients();
else if (process.argv[2] === 'serve') serve(process.argv[3]);
else if (process.argv[2] === 'drive') drive(process.argv.slice(3));
else {
  process.stderr.write('usage: socketio-peer.mjs serve [postgres] | drive <ports> <clients> <senders> <rounds> <threads>\n');
  process.exit(2);
}
