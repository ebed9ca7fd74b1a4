; ROUTE.COM: the board's side of the call-back flow inside a real dosemu2,
; booted as its shell. It does what the example CALLBACK.BAT does with each
; "unix" line: C:\ROUTE.TXT holds one call a line, the flag folder's DOS path,
; a tab, and the command tail for dosemu2's own UNIX.COM. For each call it
; deletes the old flags and OUTPUT.TXT in that folder, runs
; D:\DOSEMU\UNIX.COM with the tail (EXEC, as COMMAND.COM would), then looks
; from DOS for EXIT0.FLG, EXIT1.FLG, EXIT2.FLG, FAIL.FLG and OUTPUT.TXT and
; writes the names it found as one line of C:\ROUTE.OUT. At the end it makes
; C:\DONE.TXT and ends dosemu2.
        org 100h

start:  mov sp, stack_top       ; a stack inside the memory kept below
        mov ah, 4Ah             ; keep 64 KB, give the rest back for EXEC
        mov bx, 1000h
        int 21h

        mov ax, 3D00h           ; C:\ROUTE.TXT, whole
        mov dx, route_txt
        int 21h
        jc finish
        mov bx, ax
        mov ah, 3Fh
        mov cx, orders_size - 1
        mov dx, orders
        int 21h
        jc finish
        mov di, ax
        mov byte [orders + di], 0
        mov ah, 3Eh
        int 21h

        mov ah, 3Ch             ; C:\ROUTE.OUT, made anew
        xor cx, cx
        mov dx, route_out
        int 21h
        jc finish
        mov [out_handle], ax

        mov si, orders
next_line:
        cmp byte [si], 0
        je all_done
        ; The flag folder: up to the tab.
        mov di, folder
.folder:
        lodsb
        cmp al, 0
        je all_done
        cmp al, 9
        je .tail
        stosb
        jmp .folder
.tail:  mov byte [di], 0
        ; The command tail: up to the line end, as "<len> <text>" CR.
        mov di, tail + 2        ; tail+0 length, tail+1 the blank
.copy:  lodsb
        cmp al, 0
        je .ended
        cmp al, 13
        je .ended
        cmp al, 10
        je .ended
        stosb
        jmp .copy
.ended: dec si                  ; the line end (or the 0) is looked at again
        mov byte [di], 13
        mov ax, di
        sub ax, tail + 1
        mov [tail], al
        mov byte [tail + 1], ' '
.skip:  lodsb                   ; past the line end
        cmp al, 13
        je .skip
        cmp al, 10
        je .skip
        dec si
        mov [line_next], si

        ; The old flags and OUTPUT.TXT go first.
        mov bp, names
.delete:
        mov bx, [bp]
        or bx, bx
        jz .run
        call flag_path
        mov ah, 41h
        mov dx, path
        int 21h
        add bp, 2
        jmp .delete

.run:   mov [save_sp], sp       ; EXEC may leave only CS:IP as they were
        mov ax, cs
        mov [param + 4], ax     ; the command tail's segment
        mov [param + 8], ax
        mov [param + 12], ax
        mov es, ax
        mov ax, 4B00h
        mov dx, unix_com
        mov bx, param
        int 21h
        mov ax, cs
        mov ds, ax
        mov es, ax
        cli
        mov ss, ax
        mov sp, [save_sp]
        sti

        ; What DOS sees afterwards: one line of the names found.
        mov bp, names
.look:  mov bx, [bp]
        or bx, bx
        jz .line_done
        call flag_path
        mov ah, 4Eh
        xor cx, cx
        mov dx, path
        int 21h
        jc .absent
        mov si, [bp]            ; the name, then a blank
        call write_text
        mov si, blank
        call write_text
.absent:
        add bp, 2
        jmp .look
.line_done:
        mov si, crlf
        call write_text
        mov si, [line_next]
        jmp next_line

all_done:
        mov bx, [out_handle]
        mov ah, 3Eh
        int 21h
        mov ah, 3Ch
        xor cx, cx
        mov dx, done_txt
        int 21h
        jc finish
        mov bx, ax
        mov ah, 3Eh
        int 21h
finish: mov ax, 0FFFFh          ; ends dosemu2
        xor bx, bx
        int 0E6h
        mov ax, 4C00h
        int 21h

; path := folder "\" name (BX: the name), ending in 0.
flag_path:
        push si
        push di
        mov si, folder
        mov di, path
.f:     lodsb
        or al, al
        jz .sep
        stosb
        jmp .f
.sep:   mov al, '\'
        stosb
        mov si, bx
.n:     lodsb
        stosb
        or al, al
        jnz .n
        pop di
        pop si
        ret

; Writes the text at SI (ending in 0) to C:\ROUTE.OUT.
write_text:
        mov dx, si
        xor cx, cx
.len:   lodsb
        or al, al
        jz .put
        inc cx
        jmp .len
.put:   mov bx, [out_handle]
        mov ah, 40h
        int 21h
        ret

route_txt   db 'C:\ROUTE.TXT', 0
route_out   db 'C:\ROUTE.OUT', 0
done_txt    db 'C:\DONE.TXT', 0
unix_com    db 'D:\DOSEMU\UNIX.COM', 0
exit0       db 'EXIT0.FLG', 0
exit1       db 'EXIT1.FLG', 0
exit2       db 'EXIT2.FLG', 0
fail        db 'FAIL.FLG', 0
output      db 'OUTPUT.TXT', 0
blank       db ' ', 0
crlf        db 13, 10, 0
names       dw exit0, exit1, exit2, fail, output, 0
; EXEC's parameter block: the environment (0: the parent's), the command
; tail, and two FCBs (unused: both point at an empty one).
param       dw 0, tail, 0, fcb, 0, fcb, 0
fcb         times 37 db 0
out_handle  dw 0
save_sp     dw 0
line_next   dw 0
folder      times 128 db 0
path        times 160 db 0
tail        times 130 db 0
orders_size equ 4096
orders      times orders_size db 0
            times 512 db 0
stack_top:
