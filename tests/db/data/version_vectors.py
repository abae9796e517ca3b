# Appends row-version vectors to the canonical vector file, computed from the canonical form's
# description alone (not by the program's codec).
import hashlib, json, struct
path = 'tests/db/data/canonical_vectors.jsonl'
lines = [json.loads(l) for l in open(path, encoding='utf-8') if l.strip()]
lines = [l for l in lines if l['kind'] != 'version']

def form(values):
    out = b''
    for name, typ, value in values:
        out += name.encode() + b'='
        if value is None:
            out += b'N'
        elif typ in ('text', 'date'):
            b = value.encode('utf-8')
            out += b'T' + str(len(b)).encode() + b':' + b
        elif typ == 'real':
            out += b'R' + struct.pack('>d', float(value)).hex().encode()
        else:
            out += b'I' + str(int(value)).encode()
        out += b'\n'
    return out

def sha(b):
    return hashlib.sha256(b).hexdigest()

rows = [
  ('standards', 1, [['serial', 'text', 'S-𝄞 7056'], ['retired', 'integer', '0'],
                    ['created_at', 'text', '2024-05-01T00:00:00.000Z'], ['grade', 'text', '二等标准铂电阻温度计']], []),
  ('certificates', 1, [['standard_id', 'integer', '1'], ['a8', 'real', '-0'], ['b8', 'real', '5e-324'],
                       ['rtp', 'real', '25.547200000000004'], ['w100', 'real', '1.3925999999999998'],
                       ['number', 'text', 'ZJ2024-0173'], ['calibrated', 'date', '2024-02-29'], ['due', 'date', None],
                       ['note', 'text', '第一行\n第二行'], ['created_at', 'text', '2024-05-01T00:00:00.000Z'],
                       ['uncertainty', 'text', ''], ['coverage_factor', 'text', '2']], []),
  ('station_sessions', 1, [['plan', 'text', '{"points":[0,100]}'], ['settings', 'text', '{}'],
                           ['operator_name', 'text', '王工'], ['station', 'text', 'STATION-1'],
                           ['started_at', 'text', '2024-05-02T08:00:00.000Z'], ['records', 'text', '']],
   [['state', 'text', 'running'], ['message', 'text', ''], ['updated_at', 'text', '2024-05-02T08:00:00.000Z']]),
  ('station_readings', 1, [['session_id', 'integer', '1'], ['number', 'integer', '1'],
                           ['taken_at', 'text', '2024-05-02T08:01:02.003Z'], ['point', 'integer', '0'],
                           ['channel', 'text', '3'], ['reading', 'integer', '-1'], ['role', 'text', 'thermometer'],
                           ['value', 'real', '100.01230000000001'], ['reply', 'text', '+1.0001230E+02\r'],
                           ['refused', 'text', ''], ['accepted', 'text', '']], []),
  ('laboratory_settings', 1, [['key', 'text', 'document.prefix'], ['value', 'text', ''],
                              ['set_at', 'text', '2024-05-03T09:00:00.000Z'], ['set_by', 'text', '主任'],
                              ['station', 'text', '']], []),
  # A change: the standard retired, a new version of the same row.
  ('standards', 1, [['serial', 'text', 'S-𝄞 7056'], ['retired', 'integer', '1'],
                    ['created_at', 'text', '2024-05-01T00:00:00.000Z'], ['grade', 'text', '二等标准铂电阻温度计']], []),
]
previous = lines[-1]['chain_hash']
entry = lines[-1]['entry']
for n, (table, rid, values, stored) in enumerate(rows, start=1):
    canonical = form(values)
    row_digest = sha(canonical)
    entered = '2024-05-04T10:00:%02d.000Z' % n
    vvalues = [['table_name', 'text', table], ['row_id', 'integer', str(rid)],
               ['row_digest', 'text', row_digest], ['entered_at', 'text', entered]]
    vcanon = form(vvalues)
    digest = sha(vcanon)
    entry += 1
    link = '\n'.join([previous, 'version', str(n), str(entry), digest]).encode()
    chain_hash = sha(link)
    lines.append({'entry': entry, 'kind': 'version', 'table': 'row_versions', 'id': n, 'values': vvalues,
                  'canonical': vcanon.hex(), 'digest': digest, 'previous': previous, 'chain_hash': chain_hash,
                  'row': {'table': table, 'id': rid, 'values': values, 'stored': stored,
                          'canonical': canonical.hex(), 'digest': row_digest}})
    previous = chain_hash
with open(path, 'w', encoding='utf-8') as f:
    for l in lines:
        f.write(json.dumps(l, ensure_ascii=False) + '\n')
