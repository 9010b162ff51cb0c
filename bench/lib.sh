# shellcheck shell=bash
# What the bench/run-* runners share; sourced by them, never run on its own.
# Everything lives under build-bench/ (the Release build, the sandbox's data under
# build-bench/sandbox, the client option file) and on the private pair 127.0.0.8 / 127.0.0.9, so
# build/ and the test and demo servers are left alone.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1

build_dir=$root/build-bench
local_ip=127.0.0.8
central_ip=127.0.0.9
sandbox_args=(--name bench --local-ip "$local_ip" --central-ip "$central_ip")
export TESSIVAR_SANDBOX_DIR=$build_dir/sandbox
password=${TESSIVAR_SANDBOX_PASSWORD:-tessivar-sandbox}
client_options=$build_dir/bench-client.cnf

# use_pair BUILD_DIR NAME LOCAL_IP CENTRAL_IP: a runner's own build, sandbox and server pair instead of
# the ones above, so it can run beside the others.
use_pair() {
  build_dir=$root/$1
  sandbox_args=(--name "$2" --local-ip "$3" --central-ip "$4")
  local_ip=$3
  central_ip=$4
  export TESSIVAR_SANDBOX_DIR=$build_dir/sandbox
  client_options=$build_dir/bench-client.cnf
}

install_build_deps() {
  bash scripts/setup-deps
}

# build_benchmark TARGET...: a Release build without the tests, into build-bench/ (or use_pair's).
build_benchmark() {
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTESSIVAR_BUILD_BENCH=ON -DTESSIVAR_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build_dir" --target "$@"
}

# A pair left running from an earlier session may have been changed by hand: start afresh, and
# stop it again when the runner exits.
restart_sandbox() {
  bash scripts/sandbox stop "${sandbox_args[@]}"
  trap 'bash scripts/sandbox stop "${sandbox_args[@]}"' EXIT
  bash scripts/sandbox start "${sandbox_args[@]}"
}

# The password reaches the clients (and pt-table-sync) through a private option file, never a
# command line.
write_client_options() {
  local escaped=${password//\\/\\\\}
  escaped=${escaped//\"/\\\"}
  rm -f "$client_options"
  (umask 077 && printf '[client]\nuser=root\npassword="%s"\n' "$escaped" >"$client_options")
}

# client IP: mariadb on one server of the pair, statements from standard input.
client() {
  mariadb --defaults-file="$client_options" --protocol=tcp -h "$1" -P 3306 --default-character-set=utf8mb4
}

# fill_produto IP DATABASE ROWS KEY_STEP: DATABASE.PRODUTO from bench/produto.sql, keys KEY_STEP apart.
fill_produto() {
  { printf 'CREATE DATABASE IF NOT EXISTS %s;\nUSE %s;\nSET @linhas = %d;\nSET @passo_chave = %d;\n' \
      "$2" "$2" "$3" "$4"
    cat bench/produto.sql; } | client "$1"
}

# fill_both DATABASE ROWS: the same PRODUTO on both servers at once; even keys, so the rows the
# central copy gains later can sit between them.
fill_both() {
  local pids=() ip pid
  for ip in "$local_ip" "$central_ip"; do
    fill_produto "$ip" "$1" "$2" 2 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}

# make_central_differ DATABASE [SCRIPT]: SCRIPT (bench/produto_divergence_central.sql unless
# given) on the central copy.
make_central_differ() {
  { printf 'USE %s;\n' "$1"; cat "${2:-bench/produto_divergence_central.sql}"; } | client "$central_ip"
}

now_ns() { date +%s%N; }

# elapsed_since NS: the seconds since a now_ns reading, as S.mmm.
elapsed_since() {
  local ms=$((($(now_ns) - $1) / 1000000))
  printf '%d.%03d' $((ms / 1000)) $((ms % 1000))
}

# run_benchmark TARGET ARGS...: our own connections take the password from MYSQL_PWD.
run_benchmark() {
  local target=$1
  shift
  MYSQL_PWD=$password "$build_dir/bench/$target" "$@"
}
