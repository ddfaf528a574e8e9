// A PostgreSQL server of the tests' own: initdb into a temporary folder, listening on a free
// loopback port only, run as the unprivileged "postgres" user when the tests run as root (the
// server refuses root), stopped and removed afterwards.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { freePort } from './harness.mjs';

const binaries = process.env.ORVANTA_POSTGRES_BIN || '/usr/lib/postgresql/15/bin';
const asRoot = process.getuid?.() === 0;

/// Why a PostgreSQL server cannot be started here, or null when it can.
export function postgresMissing() {
  for (const program of ['initdb', 'pg_ctl', 'psql'])
    if (!fs.existsSync(path.join(binaries, program)))
      return `${path.join(binaries, program)} is missing (Debian package postgresql-15)`;
  if (asRoot && !fs.existsSync('/usr/sbin/runuser'))
    return 'runuser is missing, needed to run PostgreSQL as the user "postgres"';
  return null;
}

function run(program, args) {
  const command = asRoot ? ['/usr/sbin/runuser', '-u', 'postgres', '--', path.join(binaries, program)]
    : [path.join(binaries, program)];
  const result = spawnSync(command[0], [...command.slice(1), ...args], { encoding: 'utf8' });
  if (result.status !== 0)
    throw new Error(`${program} failed: ${result.stderr || result.stdout}`);
  return result.stdout;
}

/// Starts a server with one empty database "orvanta". Returns {connection (a libpq connection
/// string to that database), sql(statement, database) (runs it in `database`, "orvanta"
/// unless given, as the superuser and returns what it printed, unaligned), stop()}.
export async function startPostgres() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'orvanta-postgres-'));
  if (asRoot) {
    const { uid, gid } = userIds('postgres');
    fs.chownSync(folder, uid, gid);
  }
  const data = path.join(folder, 'data');
  run('initdb', ['-D', data, '-U', 'postgres', '-A', 'trust', '-E', 'UTF8', '--no-sync']);
  const port = await freePort();
  run('pg_ctl', ['-D', data, '-l', path.join(folder, 'server.log'), '-w', '-o',
    `-c listen_addresses=127.0.0.1 -p ${port} -k ${folder} -c fsync=off`, 'start']);
  const base = `host=127.0.0.1 port=${port} user=postgres`;
  run('psql', ['-X', '-q', '-v', 'ON_ERROR_STOP=1', '-d', `${base} dbname=postgres`, '-c',
    'create database orvanta']);
  return {
    connection: `${base} dbname=orvanta`,
    sql(statement, database = 'orvanta') {
      return run('psql', ['-X', '-q', '-tA', '-v', 'ON_ERROR_STOP=1', '-d', `${base} dbname=${database}`,
        '-c', statement]);
    },
    stop() {
      run('pg_ctl', ['-D', data, '-m', 'immediate', '-w', 'stop']);
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

function userIds(name) {
  const line = fs.readFileSync('/etc/passwd', 'utf8').split('\n').find((l) => l.startsWith(`${name}:`));
  if (!line)
    throw new Error(`no user "${name}" to run PostgreSQL as`);
  const [, , uid, gid] = line.split(':');
  return { uid: Number(uid), gid: Number(gid) };
}
